#include "platform/media/SystemSound.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

#include <filesystem>

namespace quillet {

void SystemSound::play() const {
    std::string file = std::filesystem::path(path_).filename().string();
    if (auto* player = Application::shared().soundPlayer()) {
        player->play(file);
    } else {
        logLine("Sound played: %s", file.c_str());
    }
}

} // namespace quillet
