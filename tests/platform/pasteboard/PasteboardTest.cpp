/*
 * Tests named pasteboards stored as files under a per-home pasteboards directory: lookup with and
 * without creation, sharing content between objects through the file, item lookup order, name
 * mapping, recovery from an unreadable file, removal, and persistence after the creating process
 * ends. The fixture points DeviceHome at a fresh temporary directory for each test, so every test
 * starts with an empty folder, and keeps a PlatformEnvironment alive for the test's duration. Most
 * tests read state back through a second lookup rather than through the object that wrote it.
 */
#include "platform/pasteboard/Pasteboard.h"

#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

using testing::TempDirectory;

class PasteboardTest : public ::testing::Test {
protected:
    // The fork test's child process inherits this same home configuration.
    void SetUp() override { DeviceHome::configure(home.path(), "com.example.first"); }
    // Lists every entry in the pasteboards directory, hidden ones included, so tests can count
    // files and check their names.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(DeviceHome::current().pasteboardsDirectory()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    TempDirectory home;
    PlatformEnvironment environment{TimeSource::System};
};

const Bytes kPayload = {0x01, 0x02, 0x03};

TEST_F(PasteboardTest, LookupWithoutCreatingFindsOnlyExistingPasteboards) {
    EXPECT_EQ(Pasteboard::pasteboardWithName("board", Pasteboard::Create::No), nullptr);
    auto made = Pasteboard::pasteboardWithName("board", Pasteboard::Create::Yes);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), "board");
    EXPECT_FALSE(made->isPersistent());
    EXPECT_EQ(made->numberOfItems(), 0u);
    EXPECT_NE(Pasteboard::pasteboardWithName("board", Pasteboard::Create::No), nullptr);
    EXPECT_EQ(Pasteboard::pasteboardWithName("other", Pasteboard::Create::No), nullptr);
}

TEST_F(PasteboardTest, ContentIsSharedThroughTheFileAndReadAgainOnEveryCall) {
    auto writer = Pasteboard::pasteboardWithName("shared", Pasteboard::Create::Yes);
    auto reader = Pasteboard::pasteboardWithName("shared", Pasteboard::Create::No);
    ASSERT_TRUE(writer && reader);
    ASSERT_TRUE(writer->setDataForPasteboardType(kPayload, "org.example.type"));
    ASSERT_TRUE(writer->setPersistent(true));
    // The reader sees the writer's data and persistence flag without any refresh, so each read
    // goes back to the file.
    EXPECT_EQ(reader->dataForPasteboardType("org.example.type"), kPayload);
    EXPECT_TRUE(reader->isPersistent());
    EXPECT_EQ(reader->pasteboardTypes(), std::vector<std::string>{"org.example.type"});
    // Overwriting through the writer is seen by the existing reader as well.
    ASSERT_TRUE(writer->setDataForPasteboardType({0x09}, "org.example.type"));
    EXPECT_EQ(reader->dataForPasteboardType("org.example.type"), Bytes{0x09});
}

TEST_F(PasteboardTest, DataByTypeLooksThroughTheItemsInOrder) {
    auto board = Pasteboard::pasteboardWithName("items", Pasteboard::Create::Yes);
    ASSERT_TRUE(board);
    // The first item has type text with a plain value, not data; the second and third both have
    // type a, so item order decides the lookup.
    Pasteboard::Item first{{"text", Value("not data")}};
    Pasteboard::Item second{{"a", Value::data(Bytes{0xA})}, {"b", Value::data(Bytes{0xB})}};
    Pasteboard::Item third{{"a", Value::data(Bytes{0xAA})}};
    ASSERT_TRUE(board->setItems({first, second, third}));
    struct Case {
        const char* type;
        std::optional<Bytes> expected;
    } cases[] = {
        {"a", Bytes{0xA}},      // the first item that has the type wins
        {"b", Bytes{0xB}},      //
        {"text", std::nullopt}, // present but not data
        {"missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(board->dataForPasteboardType(c.type), c.expected);
    }
    EXPECT_EQ(board->numberOfItems(), 3u);
    // Setting data for one type replaces all the items with a single one.
    ASSERT_TRUE(board->setDataForPasteboardType(kPayload, "a"));
    EXPECT_EQ(board->numberOfItems(), 1u);
}

TEST_F(PasteboardTest, NamesStayInsideThePasteboardFolder) {
    // Covers a parent reference, an absolute path, a leading dot, a separator, dots inside the
    // name and a non-ASCII letter; each must round-trip through its own file.
    const char* names[] = {"../escape", "/absolute", ".hidden", "a/b", "org.example.slot.7", "é"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto board = Pasteboard::pasteboardWithName(name, Pasteboard::Create::Yes);
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(board->setDataForPasteboardType(kPayload, "t"));
        EXPECT_EQ(Pasteboard::pasteboardWithName(name, Pasteboard::Create::No)
                      ->dataForPasteboardType("t"),
                  kPayload);
    }
    auto files = filesInFolder();
    // One file per name shows that no two names landed on the same file.
    EXPECT_EQ(files.size(), std::size(names));
    for (const auto& file : files)
        EXPECT_NE(file.front(), '.') << file;
    // The parent reference must not have written a file directly into the home directory.
    EXPECT_FALSE(FileManager::fileExists(home.path() + "/escape.pasteboard"));
}

TEST_F(PasteboardTest, UnreadableFileCountsAsAbsentAndIsReplacedOnCreate) {
    auto board = Pasteboard::pasteboardWithName("broken", Pasteboard::Create::Yes);
    ASSERT_TRUE(board);
    auto files = filesInFolder();
    ASSERT_EQ(files.size(), 1u);
    std::string path = DeviceHome::current().pasteboardsDirectory() + "/" + files[0];
    // Replaces the only pasteboard file with text that is not a property list; lookup without
    // creating then treats it as absent, and creating replaces it with an empty pasteboard.
    testing::writeTextFile(path, "not a property list");
    EXPECT_EQ(Pasteboard::pasteboardWithName("broken", Pasteboard::Create::No), nullptr);
    auto again = Pasteboard::pasteboardWithName("broken", Pasteboard::Create::Yes);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->numberOfItems(), 0u);
    EXPECT_NE(Pasteboard::pasteboardWithName("broken", Pasteboard::Create::No), nullptr);
}

TEST_F(PasteboardTest, RemovedPasteboardIsGoneAndAHeldObjectWritesItAgain) {
    auto board = Pasteboard::pasteboardWithName("gone", Pasteboard::Create::Yes);
    ASSERT_TRUE(board);
    ASSERT_TRUE(Pasteboard::removePasteboardWithName("gone"));
    EXPECT_EQ(Pasteboard::pasteboardWithName("gone", Pasteboard::Create::No), nullptr);
    // Writing through the object still held after removal recreates the file, so a later lookup
    // finds the new data.
    ASSERT_TRUE(board->setDataForPasteboardType(kPayload, "t"));
    EXPECT_EQ(
        Pasteboard::pasteboardWithName("gone", Pasteboard::Create::No)->dataForPasteboardType("t"),
        kPayload);
}

// Another app process makes two pasteboards and ends: only the persistent one outlives it.
TEST_F(PasteboardTest, OnlyPersistentPasteboardsOutliveTheProcessThatMadeThem) {
    // The child makes both pasteboards, marks one persistent and writes data only to the other,
    // then reports success through its exit status; _exit skips the test framework's exit handling
    // in the child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto kept = Pasteboard::pasteboardWithName("kept", Pasteboard::Create::Yes);
        auto transient = Pasteboard::pasteboardWithName("transient", Pasteboard::Create::Yes);
        bool ok = kept && transient && kept->setPersistent(true) &&
                  transient->setDataForPasteboardType(kPayload, "t");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(Pasteboard::pasteboardWithName("kept", Pasteboard::Create::No), nullptr);
    // The transient pasteboard is gone even though it held data, and making it again yields an
    // empty one.
    EXPECT_EQ(Pasteboard::pasteboardWithName("transient", Pasteboard::Create::No), nullptr);
    auto remade = Pasteboard::pasteboardWithName("transient", Pasteboard::Create::Yes);
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->numberOfItems(), 0u);
}

} // namespace
} // namespace quillet
