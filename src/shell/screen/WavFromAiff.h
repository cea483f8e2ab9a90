#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Browsers do not play AIFF, the app's format for some system sounds: the screen serves such a
// file as WAV instead. Answers the WAV bytes of an uncompressed AIFF (8 to 32-bit PCM, any
// channel count), or nullopt when the bytes are not one.
std::optional<std::string> wavFromAiff(std::string_view aiff);

} // namespace quillet
