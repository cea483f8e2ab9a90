#pragma once

#include "platform/media/SoundPlayer.h"

#include <memory>
#include <string>

namespace quillet {

// A short sound made from a bundle file, played without waiting. The device's sound player
// (the screen) plays it; without one it is only logged. Main thread only.
class SystemSound {
public:
    explicit SystemSound(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    void play() const;

    // The device's sound player, process-wide; null: sounds are only logged.
    static SoundPlayer* player();
    static void setPlayer(std::shared_ptr<SoundPlayer> player);

private:
    std::string path_;
};

} // namespace quillet
