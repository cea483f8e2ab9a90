#pragma once

#include <map>
#include <string>

namespace quillet::testing {

// A fresh directory under /tmp, removed with everything in it when the object goes away.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes `content` to `path`, creating parent folders.
void writeTextFile(const std::string& path, const std::string& content);
std::string readTextFile(const std::string& path);
// The copies of `path` that were moved aside as unreadable ("<name>.corrupt-..."), by file name,
// with their content.
std::map<std::string, std::string> rescuedCopies(const std::string& path);
// Root of the source tree (for resources/ and test fixtures).
std::string sourceDir();

} // namespace quillet::testing
