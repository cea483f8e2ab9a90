/*
 * Plays a sound by its bundle file name alone, handing it to the process-wide player or logging it
 * when none is set. The player sits in a heap-held shared_ptr that is never freed, so it outlives
 * other statics at exit.
 */
#include "platform/media/SystemSound.h"

#include "platform/foundation/Log.h"

#include <filesystem>

namespace quillet {

namespace {
std::shared_ptr<SoundPlayer>& currentPlayer() {
    static auto* player = new std::shared_ptr<SoundPlayer>(); // never destroyed
    return *player;
}
} // namespace

SoundPlayer* SystemSound::player() {
    return currentPlayer().get();
}

void SystemSound::setPlayer(std::shared_ptr<SoundPlayer> player) {
    currentPlayer() = std::move(player);
}

void SystemSound::play() const {
    // Only the last path component reaches the player, so "Sounds/tap.caf" plays as "tap.caf".
    std::string file = std::filesystem::path(path_).filename().string();
    if (auto* player = SystemSound::player()) {
        player->play(file);
    } else {
        logLine("Sound played: %s", file.c_str());
    }
}

} // namespace quillet
