// Runs the built device program as a person would from the shell.
#include "platform/foundation/PropertyList.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <vector>

using namespace quillet;
using namespace quillet::testing;

namespace {
struct Run {
    int status;
    std::string out;
};

enum class Capture { Output, Errors };

// Runs build/quillet with `args` and collects stdout (or stderr) and the exit status.
Run runDevice(const std::string& args, Capture capture = Capture::Output) {
    std::string redirect = capture == Capture::Output ? " 2>/dev/null" : " 2>&1 >/dev/null";
    std::string command = std::string(QUILLET_BINARY_DIR) + "/quillet " + args + redirect;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer;
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string lastMagnitude(const std::string& csv) {
    auto end = csv.find_last_not_of('\n');
    auto start = csv.rfind('\n', end);
    std::string line = csv.substr(start + 1, end - start);
    return line.substr(line.rfind(',') + 1);
}
} // namespace

TEST(DeviceProcess, FirstLaunchMakesTheHistoryFileAndKeepsItAfterwards) {
    TempDirectory home;
    ASSERT_EQ(runDevice("--home " + home.path() + " --headless --run-for 0.2").status, 0);
    std::string history = home.file("Containers/com.ostrelapps.quillet/Documents/history.plist");
    EXPECT_EQ(readTextFile(history), readTextFile(sourceDir() + "/resources/history.plist"));
    std::string changed = readTextFile(history);
    changed.replace(changed.find("2012-01-01"), 10, "2013-02-03");
    writeTextFile(history, changed);
    ASSERT_EQ(runDevice("--home " + home.path() + " --headless --run-for 0.2").status, 0);
    EXPECT_EQ(readTextFile(history), changed);
}

TEST(DeviceProcess, ReplayPrintsCalibratedMagnitudes) {
    TempDirectory home;
    writeTextFile(home.file("trace.csv"), "t,x,y,z\n0,3,4,12\n");
    std::string prefs = home.file("Containers/com.ostrelapps.quillet/Library/Preferences/"
                                  "com.ostrelapps.quillet.plist");
    std::string args = "--home " + home.path() +
                       " --headless --run-for 0.4 --sensor replay:" + home.file("trace.csv");
    auto run = runDevice(args);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "time,x,y,z,magnitude");
    EXPECT_NE(run.out.find(",3.0,4.0,12.0,13.0\n"), std::string::npos) << run.out;

    for (auto [offset, expected] : {std::pair{10.0f, "3.0"}, std::pair{15.5f, "-2.5"}}) {
        Dictionary d;
        d.set("calibraionOffSet", Value(offset));
        ASSERT_TRUE(PropertyList::writeFile(prefs, Value(d)));
        run = runDevice(args);
        EXPECT_EQ(lastMagnitude(run.out), expected) << run.out;
    }
}

TEST(DeviceProcess, BadInputEndsWithOneLineAndStatusTwo) {
    TempDirectory home;
    writeTextFile(home.file("bad.csv"), "0,1,2,3\n0.1,1,2\n");
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"--speed 3", "quillet: unknown option \"--speed\" (see --help)\n"},
        {"--home " + home.path() + " --headless --sensor replay:" + home.file("bad.csv"),
         "quillet: " + home.file("bad.csv") +
             ":2: expected \"t,x,y,z\" with four numbers, got \"0.1,1,2\"\n"},
        {"--home " + home.path() + " --headless --sensor replay:" + home.file("none.csv"),
         "quillet: cannot read replay file: Could not read \"" + home.file("none.csv") +
             "\": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        auto run = runDevice(c.args, Capture::Errors);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.out, c.message);
    }
}

TEST(DeviceProcess, HelpAndVersion) {
    auto help = runDevice("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--sensor SOURCE"), std::string::npos);
    auto version = runDevice("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quillet ", 0), 0u);
}

// The identifier lines of --print-identifiers, split into names and values.
std::vector<std::pair<std::string, std::string>> identifierLines(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto colon = line.find(": ");
        lines.emplace_back(line.substr(0, colon),
                           colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    return lines;
}

const std::vector<std::string> kIdentifierNames{"getMACAddress",
                                                "getMACID",
                                                "getSHA1MacAddress",
                                                "getMacAddress",
                                                "getMacAddressAR",
                                                "hashedMAC",
                                                "ARODIN1",
                                                "getAdvertisingIdentifier",
                                                "isAdvertisingTrackingEnabled",
                                                "getUdid",
                                                "SharedUDID",
                                                "SharedUDID error code",
                                                "getSharedUDIDSlotCount"};

std::vector<std::string> namesOf(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::vector<std::string> names;
    for (const auto& [name, value] : lines)
        names.push_back(name);
    return names;
}

// Run after run on one home, the program reads the identifiers that are there: the SharedUDID
// stays, its dictionary is saved, and no run publishes another slot. Standard output holds the
// identifier lines and nothing else (no screen address).
TEST(DeviceProcess, PrintIdentifiersReadsWhatIsThereAndSavesWhatItMakes) {
    TempDirectory home;
    std::string prefs = home.file("Containers/com.ostrelapps.quillet/Library/Preferences/"
                                  "com.ostrelapps.quillet.plist");
    std::string first;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        auto result =
            runDevice("--home " + home.path() + " --mac 00:1a:2b:3c:4d:5e --print-identifiers");
        ASSERT_EQ(result.status, 0);
        auto lines = identifierLines(result.out);
        ASSERT_EQ(namesOf(lines), kIdentifierNames) << result.out;
        EXPECT_EQ(lines[0].second, "00:1a:2b:3c:4d:5e");
        if (run == 0) first = lines[10].second;
        EXPECT_EQ(lines[10].second, first);
        EXPECT_EQ(lines[11].second, "0");
        EXPECT_EQ(lines[12].second, "1");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.file("Pasteboards")),
                            std::filesystem::directory_iterator()),
              1);
    auto stored = PropertyList::readFile(prefs);
    ASSERT_TRUE(stored && stored->isDictionary());
    const Value* local = stored->find("SharedUDID");
    ASSERT_TRUE(local && local->isDictionary());
    EXPECT_EQ(local->find("SharedUDID")->asString(), first);
    EXPECT_EQ(local->find("SharedUDID_slot")->asString(), "org.SharedUDID.slot.0");
}

// Without an "en0" the hardware forms are absent; the routines' diagnostics stay off standard
// output.
TEST(DeviceProcess, PrintIdentifiersWithoutAnInterfacePrintsOnlyIdentifiers) {
    TempDirectory home;
    auto result =
        runDevice("--home " + home.path() + " --mac-interface quilletnone9 --print-identifiers");
    ASSERT_EQ(result.status, 0);
    auto lines = identifierLines(result.out);
    EXPECT_EQ(namesOf(lines), kIdentifierNames) << result.out;
    EXPECT_EQ(lines.at(3).second, "(none)");
}
