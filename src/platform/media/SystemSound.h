#pragma once

#include <string>

namespace quillet {

// A short sound made from a bundle file, played without waiting. The screen plays it; a
// device without a screen counts it and writes one log line.
class SystemSound {
public:
    explicit SystemSound(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    void play() const;

private:
    std::string path_;
};

} // namespace quillet
