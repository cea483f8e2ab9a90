#include "app/HistoryStore.h"
#include "app/ReadingLog.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <sys/resource.h>

using namespace quillet;
using namespace quillet::testing;

namespace {
std::string templatePath() {
    return sourceDir() + "/resources/history.plist";
}

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

Value reading(const char* magnitude) {
    return Value(ReadingLog::makeRecord(magnitude, Date{1796513407}, std::pair{51.5, -0.25}));
}
} // namespace

TEST(HistoryStore, EveryUnreadableHistoryIsKeptAside) {
    TempDirectory dir;
    std::string path = dir.file("history.plist");
    // Every rescue falls in the same second of the wall clock.
    PlatformEnvironment environment(TimeSource::Manual, wallTimeSince1970(1'796'513'407.0));
    const std::string unreadable[] = {"not a property list", "<plist><array><dict>",
                                      "<plist><dict/></plist>"};
    for (const auto& content : unreadable) {
        writeTextFile(path, content);
        HistoryStore store;
        store.load(path, templatePath());
        EXPECT_EQ(store.size(), 1u) << content; // a new history from the template
        EXPECT_EQ(readTextFile(path), readTextFile(templatePath())) << content;
    }
    auto copies = rescuedCopies(path);
    std::multiset<std::string> contents;
    for (const auto& [name, content] : copies) {
        contents.insert(content);
        EXPECT_TRUE(std::regex_match(
            name, std::regex(R"(history\.plist\.corrupt-20261205T233007Z(-\d+)?)")))
            << name;
    }
    EXPECT_EQ(contents, std::multiset<std::string>(std::begin(unreadable), std::end(unreadable)));
}

TEST(HistoryStore, WithoutATemplateAHistoryStartsWithALeadingEntryOfTheTemplatesShape) {
    TempDirectory dir;
    std::string path = dir.file("history.plist");
    HistoryStore store;
    store.load(path, dir.file("no-template.plist"));
    ASSERT_EQ(store.size(), 1u);
    // The same keys in the same order, each with the template's kind of value.
    const Value& made = store.records()[0];
    auto fromTemplate = PropertyList::readFile(templatePath());
    const Value& expected = fromTemplate->asArray().at(0);
    ASSERT_EQ(made.asDictionary().size(), expected.asDictionary().size()) << describe(made);
    for (std::size_t i = 0; i < expected.asDictionary().size(); ++i) {
        EXPECT_EQ(made.asDictionary().at(i).first, expected.asDictionary().at(i).first);
        EXPECT_EQ(made.asDictionary().at(i).second.type(),
                  expected.asDictionary().at(i).second.type())
            << expected.asDictionary().at(i).first;
    }
    // The file holds it too, so that the map and the next launch see the same history.
    EXPECT_EQ(PropertyList::readFile(path).value(), Value(store.records()));

    store.append(reading("48.3"));
    ASSERT_TRUE(store.save());
    EXPECT_NE(store.logText().find("Magnitude = 48.3"), std::string::npos) << store.logText();
}

// The name of the temporary file an interrupted save leaves behind is the one the next load
// clears away, whatever that name is.
TEST(HistoryStore, ATemporaryFileLeftByASaveCutShortIsRemovedAtTheNextLoad) {
    TempDirectory dir;
    std::string path = dir.file("history.plist");
    HistoryStore store;
    store.load(path, templatePath());
    store.append(reading("1.0"));
    ASSERT_TRUE(store.save());
    std::string saved = readTextFile(path);

    for (int i = 0; i < 20; ++i)
        store.append(reading("2.0"));
    // The process dies in the middle of writing, as a full file system or a kill would leave it.
    auto dieWhileSaving = [&] {
        rlimit limit{};
        limit.rlim_cur = 512;
        limit.rlim_max = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        store.save();
        std::_Exit(0);
    };
    EXPECT_EXIT(dieWhileSaving(), ::testing::KilledBySignal(SIGXFSZ), "");
    ASSERT_EQ(namesIn(dir.path()).size(), 2u); // the history and the half-written file
    EXPECT_EQ(readTextFile(path), saved);

    HistoryStore next;
    next.load(path, templatePath());
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"history.plist"});
    EXPECT_EQ(next.size(), 2u);
}
