#include "shell/screen/SoundQueue.h"

#include "platform/foundation/Log.h"

namespace quillet {

void SoundQueue::play(const std::string& file) {
    sounds_.emplace_back(++last_, file);
    if (sounds_.size() > kKept) sounds_.pop_front();
    logLine("Sound played: %s", file.c_str());
}

} // namespace quillet
