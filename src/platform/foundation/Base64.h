#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// Appends the standard base64 form (with '=' padding) of `bytes` to `out`. With a line length,
// a line break `lineEnd` follows every `lineLength` characters and the last partial line.
void appendBase64(std::string& out, std::basic_string_view<std::uint8_t> bytes,
                  std::size_t lineLength = 0, std::string_view lineEnd = "\r\n");

} // namespace quillet
