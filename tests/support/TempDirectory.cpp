/*
 * Makes and removes per-test directories, reads and writes whole files in them, and collects the
 * "<name>.corrupt-*" siblings of a file.
 */
#include "support/TempDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillet::testing {

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so afterwards `pattern` holds
    // the created path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void writeTextFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::string> rescuedCopies(const std::string& path) {
    std::filesystem::path target(path);
    std::string prefix = target.filename().string() + ".corrupt-";
    std::map<std::string, std::string> copies;
    std::error_code ec;
    // With the error_code form a missing folder gives an empty map instead of an exception. For
    // "/h/db.json", "db.json.corrupt-1" matches and "db.json" does not.
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) copies[name] = readTextFile(entry.path().string());
    }
    return copies;
}

std::string sourceDir() {
#ifdef QUILLET_SOURCE_DIR
    return QUILLET_SOURCE_DIR;
#else
    return ".";
#endif
}

} // namespace quillet::testing
