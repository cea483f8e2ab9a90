/*
 * Decodes the PNG files the sandbox draws, so tests can check their size and pixels. It walks the
 * chunks that follow the signature, reads the size from the header chunk and collects the
 * compressed data. It builds the image only when it reaches the end chunk.
 */
#pragma once

#include "sandbox/PngImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <zlib.h>

namespace quillet::testing {

// Reads back a PNG file as the sandbox writes them (8-bit RGBA, rows without filters),
// checking the signature and every chunk's CRC. Nullopt for anything else.
inline std::optional<sandbox::PngImage> decodePng(const std::string& file) {
    // Reads four bytes at `at` as a big-endian number, the way PNG stores lengths, sizes and CRCs.
    auto number = [&](std::size_t at) {
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n = n << 8 | static_cast<unsigned char>(file[at + i]);
        return n;
    };
    if (file.rfind("\x89PNG\r\n\x1a\n", 0) != 0) return std::nullopt;
    std::uint32_t width = 0, height = 0;
    std::string compressed;
    // Each chunk takes 12 bytes beside its data: the length, the type and the CRC. A file that
    // ends before IEND falls out of the loop and gives nullopt.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = number(at);
        if (at + 12 + length > file.size()) return std::nullopt;
        std::string type = file.substr(at + 4, 4);
        std::string data = file.substr(at + 8, length);
        std::string typed = type + data;
        // The CRC covers the type and the data, not the length.
        if (crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size()) !=
            number(at + 8 + length))
            return std::nullopt;
        if (type == "IHDR") {
            width = number(at + 8);
            height = number(at + 12);
            // Header bytes 8 to 12 must be bit depth 8, colour type 6 (RGBA), and compression,
            // filter and interlace methods of 0.
            if (data.substr(8, 5) != std::string{8, 6, 0, 0, 0}) return std::nullopt;
        } else if (type == "IDAT") {
            compressed += data;
        } else if (type == "IEND") {
            // Each row has one filter byte plus four bytes per pixel. For example, 40 by 40 gives
            // 40 × 161 = 6440 bytes, and uncompress must fill exactly that.
            std::string raw(height * (1 + 4 * width), '\0');
            uLongf size = raw.size();
            if (width == 0 ||
                uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                           reinterpret_cast<const Bytef*>(compressed.data()),
                           compressed.size()) != Z_OK ||
                size != raw.size())
                return std::nullopt;
            sandbox::PngImage image(static_cast<int>(width), static_cast<int>(height));
            for (std::uint32_t y = 0; y < height; ++y) {
                const char* row = raw.data() + y * (1 + 4 * width);
                // Only filter type 0 is read; a row with any other filter is refused.
                if (row[0] != 0) return std::nullopt;
                for (std::uint32_t x = 0; x < width; ++x) {
                    auto channel = [&](int i) {
                        return static_cast<std::uint8_t>(row[1 + 4 * x + i]);
                    };
                    // Copies each pixel into the image as a 1 by 1 rectangle.
                    image.fillRect(static_cast<int>(x), static_cast<int>(y), 1, 1,
                                   {channel(0), channel(1), channel(2), channel(3)});
                }
            }
            return image;
        }
        at += 12 + length;
    }
    return std::nullopt;
}

} // namespace quillet::testing
