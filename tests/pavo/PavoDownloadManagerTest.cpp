/*
 * Tests the shared download manager's disk cache. A downloaded file is stored in Caches/PavoAds
 * under the SHA-1 hex of its full address. An address already cached is answered during the call,
 * and any other address is answered after a download; both answers come on the calling thread. A
 * failed download writes no file, the directory is thrown away once it is 14 days old by the main
 * run loop's clock, and cleanCache forces the next request to download again. The fixture's
 * handler counts every request it answers in downloads, and a pending write on the manager's queue
 * must finish before a test reads the disk.
 */
#include "PavoFixture.h"

#include "pavo/PavoDownloadManager.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

#include <thread>

namespace quillet::testing {
namespace {

class PavoDownloadManagerTest : public PavoFixture {
protected:
    void SetUp() override {
        PavoFixture::SetUp();
        // downloads is atomic because the server's handler changes it while the test reads it.
        answer([this](const HttpRequest& request) {
            ++downloads;
            if (request.path() == "/missing.png") return HttpResponse::text("", 404);
            return HttpResponse::text("picture of " + request.path());
        });
    }

    static PavoDownloadManager& manager() { return PavoDownloadManager::sharedManager(); }
    static std::string cacheDirectory() {
        return FileManager::joinPath(DeviceHome::current().cachesDirectory(), "PavoAds");
    }
    std::string url(const std::string& path) const { return server->url(path); }

    // Asks for `address` and waits for the answer; `atOnce` tells whether it came before the
    // call returned.
    std::optional<Bytes> request(const std::string& address, bool* atOnce = nullptr) {
        bool answered = false;
        std::optional<Bytes> data;
        std::thread::id thread;
        manager().dataFromURLWithCompletionBlock(address, [&](std::optional<Bytes> bytes) {
            answered = true;
            data = std::move(bytes);
            thread = std::this_thread::get_id();
        });
        if (atOnce) *atOnce = answered;
        EXPECT_TRUE(waitFor([&] { return answered; }));
        EXPECT_EQ(thread, std::this_thread::get_id()); // the main thread
        return data;
    }

    // Waits until the queue wrote what it downloaded.
    void waitForTheQueue() { manager().queue().waitUntilAllOperationsAreFinished(); }

    static Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

    std::atomic<int> downloads = 0;
};

// Cases with a set name expect exactly that hex text; the one with none is checked against
// Digest's SHA-1 of the same address.
TEST_F(PavoDownloadManagerTest, FileNamesAreTheSHA1OfTheWholeAddress) {
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"http://ads.pavo.example/pictures/é.png", nullptr},
    };
    for (const auto& c : cases) {
        std::string expected = c.name ? c.name : Digest::sha1Hex(c.url);
        EXPECT_EQ(PavoDownloadManager::sha1(c.url), expected) << c.url;
    }
    // A character outside ASCII counts with both of its bytes.
    EXPECT_NE(PavoDownloadManager::sha1("\xc3\xa9"), PavoDownloadManager::sha1("\xc3"));
    EXPECT_EQ(PavoDownloadManager::sha1("\xc3\xa9"), Digest::sha1Hex(std::string("\xc3\xa9")));
}

// The first request downloads and its file holds the body; the second is answered from disk during
// the call, so the server sees only one download.
TEST_F(PavoDownloadManagerTest, ACachedAddressIsAnsweredAtOnceAnOtherLaterOnTheMainThread) {
    std::string address = url("/banner.png");
    bool atOnce = true;
    EXPECT_EQ(request(address, &atOnce), bytes("picture of /banner.png"));
    EXPECT_FALSE(atOnce);
    waitForTheQueue();
    std::string file = FileManager::joinPath(cacheDirectory(), PavoDownloadManager::sha1(address));
    EXPECT_EQ(FileManager::readFile(file), "picture of /banner.png");

    EXPECT_EQ(request(address, &atOnce), bytes("picture of /banner.png"));
    EXPECT_TRUE(atOnce);
    EXPECT_EQ(downloads, 1);
}

// A 404 gives no data and no file, so asking again downloads a second time.
TEST_F(PavoDownloadManagerTest, ADownloadThatYieldsNothingLeavesNoFile) {
    std::string address = url("/missing.png");
    bool atOnce = true;
    EXPECT_EQ(request(address, &atOnce), std::nullopt);
    EXPECT_FALSE(atOnce);
    waitForTheQueue();
    EXPECT_FALSE(FileManager::fileExists(
        FileManager::joinPath(cacheDirectory(), PavoDownloadManager::sha1(address))));
    EXPECT_EQ(request(address), std::nullopt); // tried again
    EXPECT_EQ(downloads, 2);
}

// Each run fills the cache, reads the directory's creation date and resets the manager as a new
// app run would. It then sets the main run loop's clock to that date plus the age. At 13.999 days,
// about 1,209,513.6 seconds, the file is still used, while at exactly 14 days it is thrown away
// and downloaded again. Removing the directory afterward gives the next case a new creation date.
TEST_F(PavoDownloadManagerTest, TheCacheIsThrownAwayWhenItsDirectoryIs14DaysOld) {
    struct Case {
        double age; // of the directory at the first lookup of a run, in days
        bool kept;
    } cases[] = {{13, true}, {13.999, true}, {14, false}, {30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        std::string address = url("/fullscreen.png");
        request(address);
        waitForTheQueue();
        std::optional<WallTime> created = FileManager::creationDate(cacheDirectory());
        ASSERT_TRUE(created);
        // A later run of the app, c.age days after the directory was made by the wall clock.
        manager().resetForTesting();
        auto clock = std::make_shared<ManualClock>(*created + c.age * std::chrono::days(1));
        RunLoop::main().setClock(clock);
        int before = downloads;
        bool atOnce = false;
        request(address, &atOnce);
        EXPECT_EQ(atOnce, c.kept);
        EXPECT_EQ(downloads, before + (c.kept ? 0 : 1));
        waitForTheQueue();
        ASSERT_TRUE(FileManager::removeItem(cacheDirectory()));
        manager().resetForTesting();
    }
}

// A plain file lying at the cache directory's path is replaced by a directory, and the request
// still returns the download.
TEST_F(PavoDownloadManagerTest, AFileWhereTheDirectoryShouldBeIsReplaced) {
    ASSERT_TRUE(FileManager::createDirectories(DeviceHome::current().cachesDirectory()));
    ASSERT_TRUE(FileManager::writeAtomically(cacheDirectory(), "in the way"));
    EXPECT_EQ(request(url("/popup.png")), bytes("picture of /popup.png"));
    EXPECT_TRUE(FileManager::isDirectory(cacheDirectory()));
}

// cleanCache only marks the cache for cleaning. The next request then downloads again, not from
// disk, and clears the mark.
TEST_F(PavoDownloadManagerTest, AfterCleanCacheTheNextRequestDownloadsAgain) {
    std::string address = url("/banner.png");
    request(address);
    waitForTheQueue();
    manager().cleanCache();
    EXPECT_TRUE(manager().shouldClean());
    bool atOnce = true;
    EXPECT_EQ(request(address, &atOnce), bytes("picture of /banner.png"));
    EXPECT_FALSE(atOnce);
    EXPECT_FALSE(manager().shouldClean());
    EXPECT_EQ(downloads, 2);
    waitForTheQueue();
}

} // namespace
} // namespace quillet::testing
