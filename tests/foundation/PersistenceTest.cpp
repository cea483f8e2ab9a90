/*
 * Tests the persistence layer: atomic file writes, property-list encoding, the UserDefaults store
 * with its background writer, and local-time date formatting. FileSizeLimit makes writes fail part
 * way, so atomic writes can be shown to keep the old file and leave no temporary one. HandPacing
 * stands in for the writer's pacing: a test steps each pause, holds a write after its snapshot and
 * reads the backoff durations. The UserDefaults tests cover registered versus stored values,
 * persistence across instances, rescue of unreadable files, moving the standard store, snapshot
 * ordering and use from several threads.
 */
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <set>
#include <sys/resource.h>
#include <thread>

using namespace quillet;
using quillet::testing::TempDirectory;

namespace {
// Counts every entry in dir, files and folders alike, without recursing; tests use it to prove
// nothing was left beside the target.
std::size_t filesIn(const std::string& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// While it lives, files of this process cannot grow past `bytes`: write() then fails with EFBIG
// part of the way through, as it fails with ENOSPC on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Ignoring SIGXFSZ is required because passing RLIMIT_FSIZE otherwise sends that signal,
        // whose default action ends the process; ignored, write() returns EFBIG instead.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        // Only the soft limit changes; the hard limit keeps its old value, so the destructor can
        // raise the soft limit again without privilege.
        rlimit limit{bytes, previous_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit is restored before the handler, so a write in between can still meet only an
        // ignored signal.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Steps the defaults writer by hand: each pause lasts until step(), and a write can be held
// after its snapshot was taken until releaseWrite(). The state is guarded by the mutex;
// await() checks its condition under it.
class HandPacing final : public DefaultsWriterPacing {
public:
    // Records the requested duration, wakes any nextPause() waiter, then blocks until step() has
    // been called once per pause so far or interrupt() fires; on the third pause, pauses_ has 3
    // entries and the writer waits for steps_ to reach 3.
    void pause(Duration duration) override {
        std::unique_lock lock(mutex_);
        pauses_.push_back(duration.count());
        changed_.notify_all();
        changed_.wait(lock, [&] { return steps_ >= pauses_.size() || interrupted_; });
    }
    void interrupt() override {
        // Releases the writer from both pause() and willWrite(), so it can stop even while blocked
        // here.
        update([&] { interrupted_ = true; });
    }
    // Only the write after holdNextWrite() blocks: the flag is cleared first so later writes pass,
    // and writeHeld_ tells awaitHeldWrite() the writer has arrived.
    void willWrite() override {
        std::unique_lock lock(mutex_);
        if (!holdNextWrite_) return;
        holdNextWrite_ = false;
        writeHeld_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !writeHeld_ || interrupted_; });
    }
    void waitsForWriter() override {
        // Counts arrivals, so a test can see through aWriterWaits() that another thread has
        // reached the point where it waits for the writer.
        update([&] { ++writersWaiting_; });
    }

    // Waits for the writer's next pause and answers how long it asked for, in seconds.
    double nextPause() {
        // reported_ counts the pauses already handed back; -1 means the writer never reached
        // another pause within await's bound.
        if (!await([&] { return pauses_.size() > reported_; })) return -1;
        std::lock_guard lock(mutex_);
        return pauses_[reported_++];
    }
    // Ends the pause the writer is in.
    void step() {
        update([&] { ++steps_; });
    }
    void holdNextWrite() {
        update([&] { holdNextWrite_ = true; });
    }
    bool awaitHeldWrite() {
        return await([&] { return writeHeld_; });
    }
    void releaseWrite() {
        update([&] { writeHeld_ = false; });
    }
    bool aWriterWaits() const { return writersWaiting_ > 0; } // call inside await()

    // The change is made under the lock and waiters are woken after it is released, so they
    // re-check their conditions without blocking on the mutex.
    void update(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex_);
            change();
        }
        changed_.notify_all();
    }
    // Waits until `condition` holds; the bound only keeps a broken writer from hanging the test.
    bool await(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex_);
        bool met = changed_.wait_for(lock, std::chrono::seconds(20), condition);
        if (!met) ADD_FAILURE() << "the defaults writer never got there";
        return met;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // pauses_ keeps each requested pause in seconds, in order; reported_ counts those returned by
    // nextPause() and steps_ those ended by step().
    std::vector<double> pauses_;
    std::size_t reported_ = 0, steps_ = 0;
    bool interrupted_ = false, holdNextWrite_ = false, writeHeld_ = false;
    int writersWaiting_ = 0;
};

} // namespace

TEST(FileManager, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempDirectory dir;
    std::string path = dir.file("a.plist");
    ASSERT_TRUE(FileManager::writeAtomically(path, "first"));
    // The longer text must replace the first whole, with nothing left over from the earlier
    // content.
    ASSERT_TRUE(FileManager::writeAtomically(path, "second, longer"));
    EXPECT_EQ(FileManager::readFile(path).value(), "second, longer");
    // Only the target remains: no temporary file from either write is left behind.
    EXPECT_EQ(filesIn(dir.path()), 1u);
    // A missing parent folder makes the write fail with a described error; the folder is not
    // created.
    auto written = FileManager::writeAtomically(dir.file("missing/x"), "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().domain, "NSCocoaErrorDomain");
    EXPECT_FALSE(written.error().localizedDescription().empty());
}

TEST(FileManager, AWriteThatFailsPartWayLeavesTheOldFileAndSaysSo) {
    TempDirectory dir;
    std::string path = dir.file("history.plist");
    const std::string old = "old content";
    ASSERT_TRUE(FileManager::writeAtomically(path, old));
    // 4096 bytes is far beyond the 64-byte limit below, so each write fails after its temporary
    // file is partly filled.
    const std::string longer(4096, 'n');
    struct Case {
        const char* name;
        std::function<Expected<void>()> write;
    };
    const Case cases[] = {
        {"whole", [&] { return FileManager::writeAtomically(path, longer); }},
        {"in pieces",
         [&] {
             // The same failure must be reported when the content is given as a list of pieces.
             return FileManager::writeAtomically(path, {"<array>", longer, "</array>"});
         }},
        {"property list",
         [&] {
             return PropertyList::writeFile(path, Value(Array{Value(longer)}),
                                            PropertyList::Format::Xml);
         }},
    };
    for (const auto& c : cases) {
        Expected<void> written;
        {
            FileSizeLimit limit(64); // the temporary file is opened, then fills up
            // The limit's scope ends before the checks, so nothing written afterwards by the test
            // or the framework meets the 64-byte cap.
            written = c.write();
        }
        ASSERT_FALSE(written) << c.name;
        const Error& error = written.error();
        EXPECT_EQ(error.domain, "NSCocoaErrorDomain") << c.name;
        EXPECT_NE(error.localizedDescription().find("File too large"), std::string::npos)
            << c.name << ": " << error.localizedDescription();
        // The target still holds the old content, because only the temporary file met the limit.
        EXPECT_EQ(quillet::testing::readTextFile(path), old) << c.name;
        EXPECT_EQ(filesIn(dir.path()), 1u) << c.name; // no temporary file left either
    }
}

TEST(FileManager, LeftoverTemporaryFilesOfOneFileAreRemoved) {
    TempDirectory dir;
    // Leftovers use a hidden ".<name>.tmp-" name; only the one belonging to history.plist may be
    // removed.
    quillet::testing::writeTextFile(dir.file(".history.plist.tmp-0123456789abcdef"), "half");
    quillet::testing::writeTextFile(dir.file(".other.plist.tmp-0123456789abcdef"), "other");
    quillet::testing::writeTextFile(dir.file("history.plist"), "kept");
    FileManager::removeLeftoverTemporaryFiles(dir.file("history.plist"));
    EXPECT_FALSE(FileManager::fileExists(dir.file(".history.plist.tmp-0123456789abcdef")));
    EXPECT_TRUE(FileManager::fileExists(dir.file(".other.plist.tmp-0123456789abcdef")));
    EXPECT_TRUE(FileManager::fileExists(dir.file("history.plist")));
}

TEST(FileManager, CopyNeverReplacesAnExistingFile) {
    TempDirectory dir;
    quillet::testing::writeTextFile(dir.file("from"), "new");
    quillet::testing::writeTextFile(dir.file("to"), "old");
    // The destination exists, so the copy must fail and leave its old content in place.
    auto refused = FileManager::copyItem(dir.file("from"), dir.file("to"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 516);
    EXPECT_EQ(FileManager::readFile(dir.file("to")).value(), "old");
    EXPECT_TRUE(FileManager::copyItem(dir.file("from"), dir.file("copy")));
    EXPECT_EQ(FileManager::readFile(dir.file("copy")).value(), "new");
    EXPECT_TRUE(FileManager::creationDate(dir.file("copy")).has_value());
}

TEST(PropertyList, RoundTripsEveryKindInBothFormats) {
    Dictionary d;
    d.set("Magnitude", Value("48.3"));
    d.set("note", Value("a < b & c > d"));
    // A float, so the round trip must keep it a 32-bit float rather than widen it.
    d.set("Lat", Value(51.476852f));
    d.set("count", Value(-42));
    d.set("on", Value(true));
    // The explicit length of 3 keeps the leading zero byte instead of ending the string there.
    d.set("blob", Value::data(std::string("\x00\x01\xff", 3)));
    d.set("when", Value(Date{1700000000})); // XML keeps whole seconds
    d.set("list", Value(Array{Value("a"), Value(2.5)}));
    Value original(d);
    // Both formats must give back an equal Value, so every kind set above needs a form in each.
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        auto bytes = PropertyList::serialize(original, format);
        ASSERT_TRUE(bytes);
        auto back = PropertyList::parse(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, original) << describe(*back);
        // Key order is kept.
        EXPECT_EQ(back->asDictionary().at(0).first, "Magnitude");
    }
    // The 32-bit float survives as the same float.
    auto back = PropertyList::parse(*PropertyList::serialize(original, PropertyList::Format::Xml));
    // Compared exactly: the XML text must hold enough digits to rebuild the identical float.
    EXPECT_EQ(back->find("Lat")->asFloat(), 51.476852f);
}

TEST(PropertyList, IntegersKeepTheirValueAndSignThroughReadAndWrite) {
    struct Case {
        const char* text;
        Value value;
    };
    // Each row pairs the text inside an <integer> element with the Value it must read as; numbers
    // above the signed 64-bit maximum fit only as unsigned, and negatives need the signed type.
    const Case cases[] = {
        {"18446744073709551615", Value(std::numeric_limits<std::uint64_t>::max())},
        {"9223372036854775808", Value(std::uint64_t{9223372036854775808u})},
        {"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max())},
        {"-1", Value(-1)},
        {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
        {"0", Value(0)},
    };
    for (const auto& c : cases) {
        // Builds the exact text the XML writer produces, so serialising the parsed value must give
        // this string back byte for byte.
        std::string xml = std::string(PropertyList::xmlHeader()) + "<array>\n\t<integer>" + c.text +
                          "</integer>\n</array>\n" + PropertyList::xmlFooter();
        auto read = PropertyList::parse(xml);
        ASSERT_TRUE(read) << c.text;
        const Value& number = read->asArray().at(0);
        EXPECT_EQ(number, c.value) << c.text << " read as " << describe(number);
        // A negative number stays signed and a large one unsigned.
        EXPECT_EQ(number.type(), c.value.type()) << c.text;
        EXPECT_EQ(PropertyList::serialize(*read, PropertyList::Format::Xml).value(), xml) << c.text;
        auto binary = PropertyList::serialize(*read, PropertyList::Format::Binary);
        ASSERT_TRUE(binary) << c.text;
        auto back = PropertyList::parse(*binary);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->asArray().at(0), c.value) << c.text << " came back as " << describe(*back);
        EXPECT_EQ(back->asArray().at(0).type(), c.value.type()) << c.text;
    }
}

TEST(PropertyList, RealsKeepEveryBitInBothFormats) {
    // Hard cases for text and binary encodings: decimals with no exact binary form, negative zero,
    // a float widened to double, the smallest subnormal, the largest finite value, the negative
    // smallest normal and many significant digits.
    const double reals[] = {0.1,
                            1.0 / 3.0,
                            -0.0,
                            static_cast<double>(51.476852f),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            -2.2250738585072014e-308,
                            123456789.123456789};
    for (double real : reals) {
        Dictionary d;
        d.set("Lat", Value(real));
        for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            TempDirectory dir;
            std::string path = dir.file("reals.plist");
            ASSERT_TRUE(PropertyList::writeFile(path, Value(d), format));
            auto back = PropertyList::readFile(path);
            ASSERT_TRUE(back);
            double read = back->find("Lat")->asDouble();
            // Comparing bit patterns tells -0.0 from 0.0, which == treats as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(real))
                << real << " came back as " << read;
        }
    }
}

TEST(PropertyList, RejectsWhatIsNotAPropertyList) {
    // Empty text, plain text, an unclosed dict and a bare binary header must all fail with the
    // same code.
    for (const char* bad : {"", "not a plist", "<plist><dict><key>a</key></plist>", "bplist00"}) {
        auto parsed = PropertyList::parse(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error().code, 3840) << bad;
    }
}

TEST(UserDefaults, StoredValuesWinOverRegisteredOnesUntilRemoved) {
    TempDirectory dir;
    UserDefaults defaults(dir.file("prefs.plist"));
    defaults.registerDefaults({{"readingInterval", Value(10.0f)}, {"alarmIsOn", Value(false)}});
    // The second registration replaces only readingInterval; alarmIsOn keeps its first registered
    // value.
    defaults.registerDefaults({{"readingInterval", Value(12.0f)}}); // later registration wins
    EXPECT_FLOAT_EQ(defaults.floatForKey("readingInterval"), 12.0f);
    EXPECT_FALSE(defaults.boolForKey("alarmIsOn"));
    // A key neither stored nor registered reads as false, as 0 and as no object.
    EXPECT_FALSE(defaults.boolForKey("never"));
    EXPECT_EQ(defaults.floatForKey("never"), 0.0f);
    EXPECT_FALSE(defaults.objectForKey("never"));

    defaults.setFloat(37.516f, "readingInterval");
    defaults.setBool(true, "alarmIsOn");
    EXPECT_EQ(defaults.floatForKey("readingInterval"), 37.516f);
    EXPECT_TRUE(defaults.boolForKey("alarmIsOn"));
    // Removing the stored value exposes the registered 12.0 again rather than clearing the key.
    defaults.removeObjectForKey("readingInterval");
    EXPECT_FLOAT_EQ(defaults.floatForKey("readingInterval"), 12.0f);
}

TEST(UserDefaults, ChangesSurviveARestartAndRegisteredValuesAreNeverWritten) {
    TempDirectory dir;
    std::string path = dir.file("Library/Preferences/app.plist");
    {
        UserDefaults defaults(path);
        defaults.registerDefaults({{"offSetForThreshhold", Value(10.0f)}});
        defaults.setFloat(15.5f, "calibraionOffSet");
        defaults.setObject(Value("abc"), "text");
    }
    UserDefaults again(path);
    EXPECT_EQ(again.floatForKey("calibraionOffSet"), 15.5f);
    EXPECT_EQ(again.stringForKey("text"), "abc");
    // Registered defaults stay in memory, so the file read by the second instance has no such key.
    EXPECT_FALSE(again.objectForKey("offSetForThreshhold"));
}

TEST(UserDefaults, TheWriterSavesAChangeWithoutBeingAsked) {
    TempDirectory dir;
    std::string path = dir.file("prefs.plist");
    UserDefaults defaults(path);
    defaults.setBool(true, "SleepModeIs");
    // The writer promises the file within a second; wait far longer before calling it lost.
    for (int i = 0; i < 500 && !FileManager::fileExists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto stored = PropertyList::readFile(path);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->find("SleepModeIs")->asBool());
}

// The threads of this process, as the kernel lists them.
std::size_t threadCount() {
    // Each thread has one entry under /proc/self/task, so counting the entries gives the thread
    // count.
    return filesIn("/proc/self/task");
}

// Pointing the standard store at another file (as each new device or test does) flushes the
// old file and keeps one store with one writer: earlier stores and their threads do not pile up.
TEST(UserDefaults, TheStandardStoreMovesToAnotherFileWithOneWriter) {
    TempDirectory dir;
    PlatformEnvironment environment;
    auto& standard = UserDefaults::standardUserDefaults();
    // Registered before any configureStandard call, to show that registrations belong to the
    // process and survive each move of the store.
    standard.registerDefaults({{"registeredForTheProcess", Value(7)}});
    UserDefaults::configureStandard(dir.file("first.plist"));
    standard.setBool(true, "SleepModeIs");
    // Counted once the first store and its writer exist, so the 50 further moves must leave the
    // count unchanged.
    std::size_t threads = threadCount();
    for (int i = 0; i < 50; ++i)
        UserDefaults::configureStandard(dir.file("store" + std::to_string(i) + ".plist"));
    EXPECT_EQ(threadCount(), threads);

    // The first file got its change; the store now reads the last file, which has none, and
    // keeps the process's registered defaults.
    auto first = PropertyList::readFile(dir.file("first.plist"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->find("SleepModeIs")->asBool());
    // The same object is reused; only its path changes.
    EXPECT_EQ(&UserDefaults::standardUserDefaults(), &standard);
    EXPECT_EQ(standard.path(), dir.file("store49.plist"));
    EXPECT_FALSE(standard.objectForKey("SleepModeIs"));
    EXPECT_EQ(standard.integerForKey("registeredForTheProcess"), 7);
    standard.setInteger(3, "interval");
    // Moving back flushes interval into store49.plist and reads first.plist, which still holds
    // SleepModeIs.
    UserDefaults::configureStandard(dir.file("first.plist"));
    EXPECT_TRUE(standard.boolForKey("SleepModeIs"));
    EXPECT_FALSE(standard.objectForKey("interval"));
    auto last = PropertyList::readFile(dir.file("store49.plist"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->find("interval")->asInt64(), 3);
}

TEST(UserDefaults, EveryUnreadableFileIsKeptAside) {
    TempDirectory dir;
    std::string path = dir.file("prefs.plist");
    // The main clock's wall time names rescued files: both rescues fall in the same second.
    PlatformEnvironment environment(TimeSource::Manual, wallTimeSince1970(1'796'513'407.0));
    const std::string unreadable[] = {"<plist><dict><key>broken", "not a property list at all"};
    for (const auto& content : unreadable) {
        quillet::testing::writeTextFile(path, content);
        auto linesBefore = Log::shared().lineCount();
        {
            UserDefaults defaults(path);
            EXPECT_FALSE(defaults.objectForKey("broken"));
            defaults.setBool(true, "didRateIt");
        }
        // Exactly one log line for each unreadable file.
        EXPECT_EQ(Log::shared().lineCount(), linesBefore + 1);
        // A fresh instance reads the value stored after the rescue, so the unreadable content was
        // moved aside and replaced.
        EXPECT_TRUE(UserDefaults(path).boolForKey("didRateIt"));
    }
    // Both unreadable contents must be kept, each in its own copy, even though both lived at the
    // same path.
    auto copies = quillet::testing::rescuedCopies(path);
    ASSERT_EQ(copies.size(), 2u);
    std::multiset<std::string> contents;
    for (const auto& [name, content] : copies) {
        contents.insert(content);
        EXPECT_TRUE(
            std::regex_match(name, std::regex(R"(prefs\.plist\.corrupt-20261205T233007Z(-\d+)?)")))
            << name;
    }
    // A multiset ignores which copy received the suffix.
    EXPECT_EQ(contents, std::multiset<std::string>(std::begin(unreadable), std::end(unreadable)));
}

TEST(UserDefaults, ARemovedValueStaysRemovedAfterARestart) {
    TempDirectory dir;
    std::string path = dir.file("prefs.plist");
    {
        UserDefaults defaults(path);
        defaults.setFloat(25.0f, "readingInterval");
        defaults.setBool(true, "alarmIsOn");
    }
    {
        UserDefaults defaults(path);
        ASSERT_EQ(defaults.floatForKey("readingInterval"), 25.0f);
        // The removal must reach the file; otherwise the stored 25.0 would return on the next
        // load.
        defaults.removeObjectForKey("readingInterval");
    }
    UserDefaults again(path);
    EXPECT_FALSE(again.objectForKey("readingInterval"));
    EXPECT_TRUE(again.boolForKey("alarmIsOn"));
    // Registering afterwards still supplies 10.0, showing the key is absent rather than stored.
    again.registerDefaults({{"readingInterval", Value(10.0f)}});
    EXPECT_EQ(again.floatForKey("readingInterval"), 10.0f);
}

TEST(UserDefaults, AnOlderSnapshotNeverLandsAfterANewerOne) {
    TempDirectory dir;
    std::string path = dir.file("prefs.plist");
    auto pacing = std::make_shared<HandPacing>();
    bool synchronized = false, returned = false;
    {
        UserDefaults defaults(path, pacing);
        defaults.setFloat(1.0f, "readingInterval");
        // The writer's first pause asks for 0.2 seconds.
        EXPECT_EQ(pacing->nextPause(), 0.2);
        // The writer takes its snapshot of 1.0 and is held before writing it, while 2.0 is set
        // and the app, sent to the background, synchronises.
        pacing->holdNextWrite();
        // Ending that pause lets the writer take its snapshot of 1.0; holdNextWrite() then stops
        // it in willWrite() before the snapshot is written.
        pacing->step();
        ASSERT_TRUE(pacing->awaitHeldWrite());
        defaults.setFloat(2.0f, "readingInterval");
        std::thread background([&] {
            // synchronize() must not let the held 1.0 land after it: it either finishes its own
            // write of 2.0 or waits for the writer.
            bool ok = defaults.synchronize();
            pacing->update([&] { synchronized = ok, returned = true; });
        });
        // Let the held write go once synchronize has either finished or waits for it.
        pacing->await([&] { return returned || pacing->aWriterWaits(); });
        pacing->releaseWrite();
        background.join();
    } // the writer thread ends here, its write done
    EXPECT_TRUE(synchronized);
    auto stored = PropertyList::readFile(path);
    ASSERT_TRUE(stored);
    // The file holds 2.0, so the older snapshot did not land last.
    EXPECT_EQ(stored->find("readingInterval")->asFloat(), 2.0f);
}

TEST(UserDefaults, AWriterThatCannotWriteBacksOffLogsEachFailureOnceAndKeepsTheValues) {
    TempDirectory dir;
    std::string folder = dir.file("Preferences");
    std::string path = folder + "/app.plist";
    // A file where the folder should be makes every write fail.
    quillet::testing::writeTextFile(folder, "a file where the folder should be");
    auto pacing = std::make_shared<HandPacing>();
    auto linesBefore = Log::shared().lineCount();
    UserDefaults defaults(path, pacing);
    defaults.setBool(true, "SleepModeIs");

    // The first pause gathers changes; each failed attempt makes the next pause longer.
    std::vector<double> pauses;
    for (int attempt = 0; attempt < 10; ++attempt) {
        pauses.push_back(pacing->nextPause());
        pacing->step();
    }
    pauses.push_back(pacing->nextPause()); // the tenth attempt is over
    // After the 0.2-second gathering pause, each failure doubles the backoff from 1 second until
    // it caps at 60.
    EXPECT_EQ(pauses, (std::vector<double>{0.2, 1, 2, 4, 8, 16, 32, 60, 60, 60, 60}));
    // Ten failures with one cause give a single log line.
    EXPECT_EQ(Log::shared().lineCount(), linesBefore + 1);
    EXPECT_TRUE(defaults.boolForKey("SleepModeIs"));

    // Another failure is logged once more.
    ASSERT_TRUE(FileManager::removeItem(folder));
    // A different cause: a folder now sits at the file's path, so writing fails with another
    // error.
    quillet::testing::writeTextFile(path + "/in the way", "a folder where the file should be");
    for (int attempt = 0; attempt < 3; ++attempt) {
        pacing->step();
        EXPECT_EQ(pacing->nextPause(), 60);
    }
    // The changed failure is logged once, not once per attempt.
    EXPECT_EQ(Log::shared().lineCount(), linesBefore + 2);

    // Once the file can be written the values reach it.
    ASSERT_TRUE(FileManager::removeItem(path));
    // Ends the 60-second pause so the writer retries now that the path is clear.
    pacing->step();
    EXPECT_TRUE(defaults.synchronize());
    auto stored = PropertyList::readFile(path);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->find("SleepModeIs")->asBool());
    // A successful write adds no log line.
    EXPECT_EQ(Log::shared().lineCount(), linesBefore + 2);
}

TEST(UserDefaults, IsSafeFromManyThreads) {
    TempDirectory dir;
    UserDefaults defaults(dir.file("prefs.plist"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread writes its own key and reads the next thread's key, so setters and getters
        // run at the same time.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                defaults.setFloat(static_cast<float>(i), "key" + std::to_string(t));
                (void)defaults.floatForKey("key" + std::to_string((t + 1) % 4));
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Flushes before a second instance reads the file, which must then hold each key's last value,
    // 499.
    EXPECT_TRUE(defaults.synchronize());
    UserDefaults again(dir.file("prefs.plist"));
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(again.floatForKey("key" + std::to_string(t)), 499.0f);
}

TEST(DateFormatter, FormatsInLocalTime) {
    // Setting TZ and calling tzset() switches the process's local zone; both are undone at the end
    // so later tests keep the original zone.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2026-12-05 23:30:07 UTC is 2026-12-06 00:30:07 in Berlin.
    Date date{1796513407};
    EXPECT_EQ(DateFormatter("HH:mm:ss").format(date), "00:30:07");
    EXPECT_EQ(DateFormatter("yyyy-MM-dd").format(date), "2026-12-06");
    unsetenv("TZ");
    tzset();
}
