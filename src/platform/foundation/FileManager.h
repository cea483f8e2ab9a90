#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Time.h"
#include "platform/foundation/Value.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// File operations on real paths. Failures are answered as errors in the "NSCocoaErrorDomain"
// domain with the system's message; nothing throws.
class FileManager {
public:
    // The error code of a read of a file that is not there.
    static constexpr int kNoSuchFileError = 260;

    static bool fileExists(const std::string& path);
    static bool isDirectory(const std::string& path);
    // Copies a regular file; fails if the destination exists.
    static Expected<void> copyItem(const std::string& from, const std::string& to);
    static Expected<void> moveItem(const std::string& from, const std::string& to);
    // Moves a file that could not be read out of the way as "<path>.corrupt-<UTC time>" (with
    // "-2", "-3" ... for more within one second), never replacing an earlier such copy. Answers
    // the new path.
    static Expected<std::string> moveAsideAsCorrupt(const std::string& path);
    static Expected<void> removeItem(const std::string& path);
    static Expected<void> createDirectories(const std::string& path);
    // Writes to a temporary file beside `path`, fsyncs it and renames it over `path`, so a
    // reader sees the old or the new content, never a mix; the directory is fsynced too.
    static Expected<void> writeAtomically(const std::string& path, std::string_view bytes);
    // The same for content given in pieces, written one after another without joining them.
    static Expected<void> writeAtomically(const std::string& path,
                                          std::initializer_list<std::string_view> pieces);
    // Removes temporary files that atomic writes of `path` left behind when the process died
    // in the middle of one. Call it only while no other writer of `path` runs.
    static void removeLeftoverTemporaryFiles(const std::string& path);
    static Expected<std::string> readFile(const std::string& path);
    // When the file was created, on the wall clock (birth time where the file system keeps
    // it, else the last status change).
    static std::optional<WallTime> creationDate(const std::string& path);
    static std::string joinPath(std::string_view directory, std::string_view component);
};

} // namespace quillet
