/*
 * Rewrites an uncompressed AIFF byte string as a PCM WAV byte string. It walks the big-endian
 * chunk list for the COMM format fields and the SSND sample bytes, then writes the 44-byte RIFF
 * header and swaps each sample to little-endian. Any structural inconsistency or unsupported
 * format yields nullopt instead of partial output.
 */
#include "shell/screen/WavFromAiff.h"

#include <cmath>
#include <cstdint>

namespace quillet {

namespace {
// Reads `bytes` bytes with the most significant first. It does no bounds check, so the caller must
// know that at + bytes <= b.size().
std::uint32_t bigEndian(std::string_view b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

void littleEndian(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The 80-bit extended float AIFF stores its sample rate in.
double extended80(std::string_view b, std::size_t at) {
    // The top bit, the sign, is masked off. The remaining 15 bits are the exponent with a bias of
    // 16383.
    int exponent = static_cast<int>(bigEndian(b, at, 2) & 0x7fff);
    double mantissa = static_cast<double>(bigEndian(b, at + 2, 4)) * 4294967296.0 +
                      static_cast<double>(bigEndian(b, at + 6, 4));
    // The 64-bit mantissa holds its integer bit at bit 63, hence the extra -63. For example, 44100
    // is stored as exponent 16398 and mantissa 44100·2^48, and ldexp(44100·2^48, 16398 − 16383 −
    // 63) gives 44100.
    return std::ldexp(mantissa, exponent - 16383 - 63);
}
} // namespace

std::optional<std::string> wavFromAiff(std::string_view aiff) {
    if (aiff.size() < 12 || aiff.substr(0, 4) != "FORM" || aiff.substr(8, 4) != "AIFF")
        return std::nullopt;
    int channels = 0, bits = 0;
    double rate = 0;
    std::string_view samples;
    // `at + 8 <= size` ensures the chunk id and size can be read. A later COMM or SSND chunk
    // overrides an earlier one.
    for (std::size_t at = 12; at + 8 <= aiff.size();) {
        std::string_view id = aiff.substr(at, 4);
        std::size_t size = bigEndian(aiff, at + 4, 4);
        std::size_t body = at + 8;
        if (body + size > aiff.size()) return std::nullopt;
        // At least 18 bytes are needed to reach the rate: channels at 0, bits at 6 and the 10-byte
        // rate at 8. The frame count at 2 is not used.
        if (id == "COMM" && size >= 18) {
            channels = static_cast<int>(bigEndian(aiff, body, 2));
            bits = static_cast<int>(bigEndian(aiff, body + 6, 2));
            rate = extended80(aiff, body + 8);
        } else if (id == "SSND" && size >= 8) {
            std::size_t offset = bigEndian(aiff, body, 4);
            if (8 + offset > size) return std::nullopt;
            // The sample data starts after the 4-byte offset and the 4-byte block size, plus the
            // offset itself.
            samples = aiff.substr(body + 8 + offset, size - 8 - offset);
        }
        at = body + size + (size & 1); // chunks are padded to even lengths
    }
    int width = (bits + 7) / 8;
    if (channels < 1 || width < 1 || width > 4 || !(rate > 0 && rate < 1e6) || samples.empty())
        return std::nullopt;
    // Drops a trailing partial sample. For example, 1001 bytes at width 2 become 1000.
    samples = samples.substr(0, samples.size() - samples.size() % static_cast<std::size_t>(width));

    std::string wav = "RIFF";
    // The RIFF size is everything after these 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data header, which makes 36, plus the data.
    littleEndian(wav, static_cast<std::uint32_t>(36 + samples.size()), 4);
    wav += "WAVEfmt ";
    littleEndian(wav, 16, 4);
    littleEndian(wav, 1, 2); // PCM
    littleEndian(wav, static_cast<std::uint32_t>(channels), 2);
    auto sampleRate = static_cast<std::uint32_t>(std::lround(rate));
    littleEndian(wav, sampleRate, 4);
    // Byte rate and block align. At 44100 Hz with 2 channels of 16 bits, that is 176400 bytes per
    // second and 4 bytes per frame.
    littleEndian(wav, sampleRate * static_cast<std::uint32_t>(channels * width), 4);
    littleEndian(wav, static_cast<std::uint32_t>(channels * width), 2);
    littleEndian(wav, static_cast<std::uint32_t>(width * 8), 2);
    wav += "data";
    littleEndian(wav, static_cast<std::uint32_t>(samples.size()), 4);
    // Big-endian samples become little-endian; 8-bit AIFF is signed, 8-bit WAV unsigned.
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(width)) {
        if (width == 1) {
            // Flipping the top bit maps signed to unsigned: −128 (0x80) becomes 0, and 0 becomes
            // 128.
            wav.push_back(static_cast<char>(static_cast<unsigned char>(samples[i]) ^ 0x80));
        } else {
            // Reverses each sample's bytes. For example, 24-bit 12 34 56 becomes 56 34 12 and
            // stays 3 bytes wide.
            for (int b = width - 1; b >= 0; --b)
                wav.push_back(samples[i + static_cast<std::size_t>(b)]);
        }
    }
    return wav;
}

} // namespace quillet
