#pragma once

#include "platform/ui/Application.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace quillet {

// The screen's sound player: each sound the app plays is numbered and kept (the newest few)
// until every browser has been sent it; the browser plays it. Main thread only.
class SoundQueue final : public SoundPlayer {
public:
    static constexpr std::size_t kKept = 16;

    void play(const std::string& file) override;
    // Sounds numbered above `after`, oldest first.
    template <typename F> void forEachAfter(std::uint64_t after, F&& f) const {
        for (const auto& [number, file] : sounds_)
            if (number > after) f(file);
    }
    std::uint64_t lastNumber() const { return last_; }

private:
    std::deque<std::pair<std::uint64_t, std::string>> sounds_;
    std::uint64_t last_ = 0;
};

} // namespace quillet
