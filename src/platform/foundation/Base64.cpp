/*
 * Appends the standard Base64 form of bytes to out, using the "+" and "/" alphabet with "="
 * padding, and can break the output into lines of lineLength characters ended by lineEnd.
 */
#include "platform/foundation/Base64.h"

namespace quillet {

void appendBase64(std::string& out, std::basic_string_view<std::uint8_t> bytes,
                  std::size_t lineLength, std::string_view lineEnd) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t column = 0;
    // Up to three bytes are packed into 24 bits, with missing bytes as zero: the single byte 0x4D
    // gives 0x4D0000 and then "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
        column += 4;
        // A lineLength of 0 means no breaks; the length is checked after whole four-character
        // groups, so it is rounded up to a multiple of four.
        if (lineLength && column >= lineLength) {
            out += lineEnd;
            column = 0;
        }
    }
    // A final partial line also gets lineEnd; empty input appends nothing.
    if (lineLength && column) out += lineEnd;
}

} // namespace quillet
