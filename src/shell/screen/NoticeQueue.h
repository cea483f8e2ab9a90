#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace quillet {

// Things the app did that the browser acts on once (a sound to play, an address to open):
// each is numbered and the newest few are kept until every browser has been sent them.
// Main thread only.
class NoticeQueue {
public:
    static constexpr std::size_t kKept = 16;

    void add(std::string notice);
    // Notices numbered above `after`, oldest first.
    template <typename F> void forEachAfter(std::uint64_t after, F&& f) const {
        for (const auto& [number, notice] : notices_)
            if (number > after) f(notice);
    }
    std::uint64_t lastNumber() const { return last_; }

private:
    std::deque<std::pair<std::uint64_t, std::string>> notices_;
    std::uint64_t last_ = 0;
};

} // namespace quillet
