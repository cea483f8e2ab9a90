#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace quillet;
using quillet::testing::TempDirectory;

namespace {
std::size_t filesIn(const std::string& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}
} // namespace

TEST(FileManager, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempDirectory dir;
    std::string path = dir.file("a.plist");
    ASSERT_TRUE(FileManager::writeAtomically(path, "first"));
    ASSERT_TRUE(FileManager::writeAtomically(path, "second, longer"));
    EXPECT_EQ(FileManager::readFile(path).value(), "second, longer");
    EXPECT_EQ(filesIn(dir.path()), 1u);
    Error error;
    EXPECT_FALSE(FileManager::writeAtomically(dir.file("missing/x"), "x", &error));
    EXPECT_EQ(error.domain, "NSCocoaErrorDomain");
    EXPECT_FALSE(error.localizedDescription().empty());
}

TEST(FileManager, LeftoverTemporaryFilesOfOneFileAreRemoved) {
    TempDirectory dir;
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
    Error error;
    EXPECT_FALSE(FileManager::copyItem(dir.file("from"), dir.file("to"), &error));
    EXPECT_EQ(FileManager::readFile(dir.file("to")).value(), "old");
    EXPECT_TRUE(FileManager::copyItem(dir.file("from"), dir.file("copy")));
    EXPECT_EQ(FileManager::readFile(dir.file("copy")).value(), "new");
    EXPECT_TRUE(FileManager::creationDate(dir.file("copy")).has_value());
}

TEST(PropertyList, RoundTripsEveryKindInBothFormats) {
    Dictionary d;
    d.set("Magnitude", Value("48.3"));
    d.set("note", Value("a < b & c > d"));
    d.set("Lat", Value(51.476852f));
    d.set("count", Value(-42));
    d.set("on", Value(true));
    d.set("blob", Value::data(std::string("\x00\x01\xff", 3)));
    d.set("when", Value(Date{1700000000})); // XML keeps whole seconds
    d.set("list", Value(Array{Value("a"), Value(2.5)}));
    Value original(d);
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
    EXPECT_EQ(back->find("Lat")->asFloat(), 51.476852f);
}

TEST(PropertyList, RejectsWhatIsNotAPropertyList) {
    for (const char* bad : {"", "not a plist", "<plist><dict><key>a</key></plist>", "bplist00"}) {
        Error error;
        EXPECT_FALSE(PropertyList::parse(bad, &error)) << bad;
        EXPECT_EQ(error.code, 3840) << bad;
    }
}

TEST(UserDefaults, StoredValuesWinOverRegisteredOnesUntilRemoved) {
    TempDirectory dir;
    UserDefaults defaults(dir.file("prefs.plist"));
    defaults.registerDefaults({{"readingInterval", Value(10.0f)}, {"alarmIsOn", Value(false)}});
    defaults.registerDefaults({{"readingInterval", Value(12.0f)}}); // later registration wins
    EXPECT_FLOAT_EQ(defaults.floatForKey("readingInterval"), 12.0f);
    EXPECT_FALSE(defaults.boolForKey("alarmIsOn"));
    EXPECT_FALSE(defaults.boolForKey("never"));
    EXPECT_EQ(defaults.floatForKey("never"), 0.0f);
    EXPECT_FALSE(defaults.objectForKey("never"));

    defaults.setFloat(37.516f, "readingInterval");
    defaults.setBool(true, "alarmIsOn");
    EXPECT_EQ(defaults.floatForKey("readingInterval"), 37.516f);
    EXPECT_TRUE(defaults.boolForKey("alarmIsOn"));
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

TEST(UserDefaults, ACorruptFileIsMovedAsideNotLost) {
    TempDirectory dir;
    std::string path = dir.file("prefs.plist");
    quillet::testing::writeTextFile(path, "<plist><dict><key>broken");
    auto linesBefore = Log::shared().lineCount();
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.objectForKey("broken"));
        defaults.setBool(true, "didRateIt");
    }
    EXPECT_EQ(Log::shared().lineCount(), linesBefore + 1);
    EXPECT_EQ(quillet::testing::readTextFile(path + ".corrupt"), "<plist><dict><key>broken");
    EXPECT_TRUE(UserDefaults(path).boolForKey("didRateIt"));
}

TEST(UserDefaults, IsSafeFromManyThreads) {
    TempDirectory dir;
    UserDefaults defaults(dir.file("prefs.plist"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                defaults.setFloat(static_cast<float>(i), "key" + std::to_string(t));
                (void)defaults.floatForKey("key" + std::to_string((t + 1) % 4));
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(defaults.synchronize());
    UserDefaults again(dir.file("prefs.plist"));
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(again.floatForKey("key" + std::to_string(t)), 499.0f);
}

TEST(DateFormatter, FormatsInLocalTime) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2026-12-05 23:30:07 UTC is 2026-12-06 00:30:07 in Berlin.
    Date date{1796513407};
    EXPECT_EQ(DateFormatter("HH:mm:ss").format(date), "00:30:07");
    EXPECT_EQ(DateFormatter("yyyy-MM-dd").format(date), "2026-12-06");
    unsetenv("TZ");
    tzset();
}
