#pragma once

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Time.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Fetches the bytes behind an address (the pictures of ads) and keeps each download as a file
// in the app's caches, "Library/Caches/PavoAds/<SHA-1 of the address>", so that the address is
// later answered from disk. Files are written atomically. The whole cache is thrown away when
// its directory is 14 days old (by the main run loop's wall clock) at the first lookup of a run, or
// after cleanCache.
//
// A process-wide singleton, never destroyed. Called on the main thread; downloads run on the
// download queue, and their results reach the caller on the main thread.
class PavoDownloadManager {
public:
    using Completion = std::function<void(std::optional<Bytes> data)>;
    static constexpr Duration kMaximumCacheAge = std::chrono::days(14);

    static PavoDownloadManager& sharedManager();

    // Calls `completion` exactly once with the bytes, or with none when they could not be had:
    // before returning when the address is cached, otherwise later on the main thread. A
    // failed download leaves no file, so the next request tries again.
    void dataFromURLWithCompletionBlock(const std::string& url, Completion completion);
    // The next lookup of the cache directory deletes it and makes it anew.
    void cleanCache() { shouldClean_ = true; }
    // The cache directory, made (and aged) on first use.
    std::string cachePath();
    OperationQueue& queue();
    // The cache file name of an address: SHA-1 of its UTF-8 bytes, 40 lower-case hex digits.
    static std::string sha1(std::string_view url);

    bool shouldClean() const { return shouldClean_; }
    void setShouldClean(bool clean) { shouldClean_ = clean; }

    // Forgets the cache directory so the next lookup works it out again (tests only).
    void resetForTesting();

private:
    PavoDownloadManager() = default;

    std::mutex mutex_; // guards queue_ and cachePath_
    std::unique_ptr<OperationQueue> queue_;
    std::optional<std::string> cachePath_;
    std::atomic<bool> shouldClean_ = false;
};

} // namespace quillet
