#pragma once

#include <string>

namespace quillet {

// Where the device's sounds go, by bundle file name: the screen plays them; headless devices
// count and log them. Called on the main thread.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const std::string& file) = 0;
};

} // namespace quillet
