/*
 * Fetches ad pictures through a disk cache named by the SHA-1 of each address. cachePath works out
 * the directory once and remembers it under mutex_, checking its age or cleaning it only then or
 * after shouldClean_ is set. dataFromURLWithCompletionBlock answers from a cached file at once.
 * Otherwise it downloads on the lazily made operation queue, posts the result to the main run
 * loop, then writes the file.
 */
#include "pavo/PavoDownloadManager.h"

#include "platform/crypto/Digest.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"

namespace quillet {

PavoDownloadManager& PavoDownloadManager::sharedManager() {
    // Never deleted, so it is still there during process teardown.
    static auto* manager = new PavoDownloadManager(); // never destroyed
    return *manager;
}

std::string PavoDownloadManager::sha1(std::string_view url) {
    return Digest::sha1Hex(url);
}

OperationQueue& PavoDownloadManager::queue() {
    std::lock_guard lock(mutex_);
    if (!queue_) queue_ = std::make_unique<OperationQueue>();
    return *queue_;
}

std::string PavoDownloadManager::cachePath() {
    std::lock_guard lock(mutex_);
    // The remembered path is reused until shouldClean_ is set, so the age check runs only at the
    // first lookup.
    if (cachePath_ && !shouldClean_) return *cachePath_;
    std::string path = FileManager::joinPath(DeviceHome::current().cachesDirectory(), "PavoAds");
    if (FileManager::fileExists(path)) {
        // An age in days: a date rule, on the wall clock.
        std::optional<WallTime> created = FileManager::creationDate(path);
        // For example, a directory created 15 days ago is past the 14-day limit and is marked for
        // cleaning.
        if (created && *created <= RunLoop::main().wallNow() - kMaximumCacheAge)
            shouldClean_ = true;
    }
    if (!FileManager::isDirectory(path) || shouldClean_) {
        // Without the directory nothing is cached: every picture is downloaded again.
        (void)FileManager::removeItem(path);
        shouldClean_ = false;
        (void)FileManager::createDirectories(path);
    }
    cachePath_ = path;
    return path;
}

void PavoDownloadManager::dataFromURLWithCompletionBlock(const std::string& url,
                                                         Completion completion) {
    std::string path = FileManager::joinPath(cachePath(), sha1(url));
    if (FileManager::fileExists(path)) {
        Expected<std::string> file = FileManager::readFile(path);
        // An unreadable cached file gives nullopt without trying a download.
        completion(file ? std::optional<Bytes>(Bytes(file->begin(), file->end())) : std::nullopt);
        return;
    }
    queue().addOperation([url, path, completion = std::move(completion)]() mutable {
        std::optional<Bytes> data = dataWithContentsOfURL(url);
        RunLoop::main().post(
            [completion = std::move(completion), data]() mutable { completion(std::move(data)); });
        if (data) // a picture that is not kept is downloaded again
            (void)FileManager::writeAtomically(
                path, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    });
}

void PavoDownloadManager::resetForTesting() {
    std::lock_guard lock(mutex_);
    // The operation queue is kept.
    cachePath_.reset();
    shouldClean_ = false;
}

} // namespace quillet
