// Runs the built device program as a person would from the shell.
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "sandbox/PavoProfileFixture.h"
#include "sandbox/SandboxTestSupport.h"
#include "support/TempDirectory.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quillet;
using namespace quillet::testing;

namespace {
// status is the exit code, or -1 if the program did not exit normally (for example, killed by a
// signal). out holds the captured stream.
struct Run {
    int status;
    std::string out;
};

// Chooses whether runDevice captures standard output or standard error; the other goes to
// /dev/null.
enum class Capture { Output, Errors };

// Runs build/quillet with `args` and collects stdout (or stderr) and the exit status. A
// `wrapper` (a command such as prlimit) runs the program.
Run runDevice(const std::string& args, Capture capture = Capture::Output,
              const std::string& wrapper = "") {
    // In " 2>&1 >/dev/null" the order matters: stderr is first pointed at the pipe, and only then
    // is stdout discarded, so only errors are read.
    std::string redirect = capture == Capture::Output ? " 2>/dev/null" : " 2>&1 >/dev/null";
    // exec replaces the shell, so pclose reports quillet's own status (or the wrapper's). An empty
    // wrapper leaves only extra spaces.
    std::string command =
        "exec " + wrapper + " " + std::string(QUILLET_BINARY_DIR) + "/quillet " + args + redirect;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer;
    // Reads until end of file, which comes when the program, and anything it started holding the
    // pipe, has exited.
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// For "h\n0.0,3.0,4.0,12.0,13.0\n", end skips the trailing newline, start is the newline before
// the last row, and the text after the last comma, "13.0", is returned.
std::string lastMagnitude(const std::string& csv) {
    auto end = csv.find_last_not_of('\n');
    auto start = csv.rfind('\n', end);
    std::string line = csv.substr(start + 1, end - start);
    return line.substr(line.rfind(',') + 1);
}
} // namespace

TEST(DeviceProcess, FirstLaunchMakesTheHistoryFileAndKeepsItAfterwards) {
    TempDirectory home;
    // A 0.2 s headless run is enough for the first launch to create the home's files.
    ASSERT_EQ(runDevice("--home " + home.path() + " --headless --run-for 0.2").status, 0);
    std::string history = home.file("Containers/com.ostrelapps.quillet/Documents/history.plist");
    // The first launch copies the bundled history file byte for byte.
    EXPECT_EQ(readTextFile(history), readTextFile(sourceDir() + "/resources/history.plist"));
    std::string changed = readTextFile(history);
    // Changes a date in the stored copy. The second run must keep the edit rather than copy the
    // resource again.
    changed.replace(changed.find("2012-01-01"), 10, "2013-02-03");
    writeTextFile(history, changed);
    ASSERT_EQ(runDevice("--home " + home.path() + " --headless --run-for 0.2").status, 0);
    EXPECT_EQ(readTextFile(history), changed);
}

TEST(DeviceProcess, ReplayPrintsCalibratedMagnitudes) {
    TempDirectory home;
    // The row 3,4,12 has magnitude sqrt(9+16+144) = 13.
    writeTextFile(home.file("trace.csv"), "t,x,y,z\n0,3,4,12\n");
    std::string prefs = home.file("Containers/com.ostrelapps.quillet/Library/Preferences/"
                                  "com.ostrelapps.quillet.plist");
    std::string args = "--home " + home.path() +
                       " --headless --run-for 0.4 --sensor replay:" + home.file("trace.csv");
    auto run = runDevice(args);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "time,x,y,z,magnitude");
    EXPECT_NE(run.out.find(",3.0,4.0,12.0,13.0\n"), std::string::npos) << run.out;

    // With the calibration offset saved in the preferences, the expected last magnitudes are 13 −
    // 10 = 3.0 and 13 − 15.5 = −2.5.
    for (auto [offset, expected] : {std::pair{10.0f, "3.0"}, std::pair{15.5f, "-2.5"}}) {
        Dictionary d;
        // The key is spelled as the program reads it.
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
    // Every failure must print exactly this one line on standard error and exit with status 2.
    // bad.csv is reused as a sandbox config that is not a JSON object.
    const Case cases[] = {
        {"--speed 3", "quillet: unknown option \"--speed\" (see --help)\n"},
        {"--home " + home.path() + " --headless --sensor replay:" + home.file("bad.csv"),
         "quillet: " + home.file("bad.csv") +
             ":2: expected \"t,x,y,z\" with four numbers, got \"0.1,1,2\"\n"},
        {"--home " + home.path() + " --headless --sensor replay:" + home.file("none.csv"),
         "quillet: cannot read replay file: Could not read \"" + home.file("none.csv") +
             "\": No such file or directory\n"},
        {"--map-host install.ar.example=10.0.0.5:8000",
         "quillet: --map-host sends hosts to this machine only: \"10.0.0.5\" is not a loopback "
         "address (127.0.0.1 or another 127.x.y.z, or [::1])\n"},
        {"--sandbox-mode pavo.install=201", "quillet: --sandbox-mode needs --sandbox\n"},
        {"--home " + home.path() + " --headless --sandbox --sandbox-config " +
             home.file("none.json"),
         "quillet: --sandbox-config " + home.file("none.json") + ": cannot be read\n"},
        {"--home " + home.path() + " --headless --sandbox --sandbox-config " + home.file("bad.csv"),
         "quillet: --sandbox-config " + home.file("bad.csv") +
             ": not a JSON object of sandbox modes\n"},
    };
    for (const auto& c : cases) {
        auto run = runDevice(c.args, Capture::Errors);
        // Each failing case is checked for status 2 and the exact one-line message.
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
    // rfind from position 0 returns 0 only if the output starts with "quillet ".
    EXPECT_EQ(version.out.rfind("quillet ", 0), 0u);
}

// The identifier lines of --print-identifiers, split into names and values.
std::vector<std::pair<std::string, std::string>> identifierLines(const std::string& out) {
    // Splits each line at the first ": ". A line without one becomes a name with an empty value.
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto colon = line.find(": ");
        lines.emplace_back(line.substr(0, colon),
                           colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    return lines;
}

// The order is the order the program prints. Index 0 is getMACAddress, 3 is getMacAddress, 10
// SharedUDID, 11 its error code and 12 the slot count.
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
    // Ten runs on the same home: the SharedUDID from run 0 must come back unchanged each time.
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
        // Error code 0 and a slot count of 1 on every run.
        EXPECT_EQ(lines[11].second, "0");
        EXPECT_EQ(lines[12].second, "1");
    }
    // After ten runs the Pasteboards folder holds only one entry, the slot the first run
    // published.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.file("Pasteboards")),
                            std::filesystem::directory_iterator()),
              1);
    auto stored = PropertyList::readFile(prefs);
    ASSERT_TRUE(stored && stored->isDictionary());
    const Value* local = stored->find("SharedUDID");
    ASSERT_TRUE(local && local->isDictionary());
    // The SharedUDID dictionary saved in the preferences holds the printed value and slot 0's
    // name.
    EXPECT_EQ(local->find("SharedUDID")->asString(), first);
    EXPECT_EQ(local->find("SharedUDID_slot")->asString(), "org.SharedUDID.slot.0");
}

// Without an "en0" the hardware forms are absent; the routines' diagnostics stay off standard
// output.
TEST(DeviceProcess, PrintIdentifiersWithoutAnInterfacePrintsOnlyIdentifiers) {
    TempDirectory home;
    // An interface name that does not exist, so the address cannot be read.
    auto result =
        runDevice("--home " + home.path() + " --mac-interface quilletnone9 --print-identifiers");
    ASSERT_EQ(result.status, 0);
    auto lines = identifierLines(result.out);
    EXPECT_EQ(namesOf(lines), kIdentifierNames) << result.out;
    // getMacAddress prints "(none)", and the line list still holds all the names in order.
    EXPECT_EQ(lines.at(3).second, "(none)");
}

// The line of the request log from `server` that comes first, or "".
std::string firstLogLine(const std::string& home, const std::string& server) {
    // The log is JSON lines, and the server field is matched as a literal text fragment.
    std::string log = readTextFile(home + "/Sandbox/requests.jsonl");
    std::size_t at = log.find("\"server\":\"" + server + "\"");
    if (at == std::string::npos) return {};
    std::size_t start = log.rfind('\n', at);
    // When the match is on the first line there is no newline before it, so the line starts at 0.
    start = start == std::string::npos ? 0 : start + 1;
    // If the last line has no newline, find returns npos and substr takes the rest of the log.
    return log.substr(start, log.find('\n', at) - start);
}

TEST(DeviceProcess, SandboxModesChangeWhatTheServersAnswer) {
    TempDirectory files;
    // A config that sets both services, so the cases can show one mode overriding it.
    writeTextFile(files.file("modes.json"),
                  R"({"jovex.answer": "server-error", "ar.answer": "drop"})");
    struct Case {
        std::string args;
        const char* jovex;
        const char* ar;
        const char* logLine;
    };
    // The last case shows that --sandbox-mode, here in its "=" form, overrides the same key from
    // --sandbox-config.
    const Case cases[] = {
        {"", "200", "200", "Jovex connect Succeeded"},
        {"--sandbox-mode jovex.answer=server-error", "500", "200", "Jovex connect Failed"},
        {"--sandbox-config " + files.file("modes.json"), "500", "drop", "Jovex connect Failed"},
        {"--sandbox-config " + files.file("modes.json") + " --sandbox-mode=jovex.answer=success",
         "200", "drop", "Jovex connect Succeeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A fresh home per case, so firstLogLine reads only this run's requests.
        TempDirectory home;
        auto run =
            runDevice("--home " + home.path() + " --headless --sandbox --run-for 2.5 " + c.args,
                      Capture::Errors);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find(c.logLine), std::string::npos) << run.out;
        EXPECT_NE(
            firstLogLine(home.path(), "jovex").find(std::string("\"answer\":\"") + c.jovex + "\""),
            std::string::npos);
        EXPECT_NE(firstLogLine(home.path(), "ar").find(std::string("\"answer\":\"") + c.ar + "\""),
                  std::string::npos);
    }
}

// The device program running in the background, its developer log read line by line.
class RunningDevice {
public:
    // Starts quillet with its standard error fed into a pipe and its standard output discarded.
    // The constructor returns at once, without waiting for the program.
    explicit RunningDevice(const std::vector<std::string>& args) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard error becomes the pipe's write end. In the child, the read end is
        // closed.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::string program = std::string(QUILLET_BINARY_DIR) + "/quillet";
        // posix_spawn takes non-const char*, so argv points into local copies of the arguments.
        // The vector ends with nullptr.
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies = args;
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that fgets sees end of file once the child exits;
        // otherwise waitForLine would block forever.
        close(pipeEnds[1]);
        log_ = fdopen(pipeEnds[0], "r");
    }
    ~RunningDevice() { stop(); }

    // Reads the log until a line matches `pattern`; its first group, or "" at the end.
    std::string waitForLine(const std::string& pattern) {
        // The pattern needs one capture group, because match[1] is what gets returned.
        std::regex expression(pattern);
        std::array<char, 4096> line;
        std::smatch match;
        while (fgets(line.data(), line.size(), log_)) {
            std::string text = line.data();
            // Only lines that fit in the 4096-byte buffer are tested whole.
            if (std::regex_search(text, match, expression)) return match[1].str();
        }
        return {};
    }

    // Stops the device as Ctrl-C does; answers its exit status.
    int stop() {
        // A second call, such as the destructor after an explicit stop, returns the saved status
        // without signalling again.
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        fclose(log_);
        pid_ = 0;
        // The status is -1 when the program was ended by a signal rather than exiting.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    // pid_ is 0 when not running; status_ is the last exit status.
    pid_t pid_ = 0;
    FILE* log_ = nullptr;
    int status_ = -1;
};

TEST(DeviceProcess, TheAdSandboxAnswersAsItsModesSay) {
    PlatformEnvironment environment(TimeSource::System);
    TempDirectory home;
    RunningDevice device({"--home", home.path(), "--headless", "--sandbox", "--sandbox-mode",
                          "pavo.install=201", "--sandbox-mode", "pavo.fetch=html"});
    // The log line announces the port the ad server is listening on. An empty result means the log
    // ended without it.
    std::string port = device.waitForLine("ad server on http://127\\.0\\.0\\.1:([0-9]+)/");
    ASSERT_FALSE(port.empty());
    auto post = [&](const std::string& path) {
        URLRequest request("http://127.0.0.1:" + port +
                           "/api/v4/mobile_apps/4f2a9c1e7b3d8a6f0c5e2b9d/" + path);
        request.setHTTPMethod("POST");
        // The value comes first and then the header name.
        request.setValueForHTTPHeaderField("application/json", "content-type");
        request.setHTTPBody(jsonText(goodProfile()));
        return send(request);
    };
    // The two --sandbox-mode settings make install answer 201 and fetch return an html body.
    EXPECT_EQ(post("install.json").status, 201);
    EXPECT_NE(post("fullscreens/fetch.json").body.find("\"rel\":\"html\""), std::string::npos);
    // The SIGTERM must end the program with exit status 0.
    EXPECT_EQ(device.stop(), 0);
}

TEST(DeviceProcess, MapHostSendsEveryRequestForAHostToALocalServer) {
    TempDirectory files;
    // A certificate for the jovex host, used only when the case serves TLS.
    TestCertificate certificate(files.path(), {"connect.jovex.example"});
    struct Case {
        const char* name;
        std::string host;
        bool tls;
        bool trusted;
        std::string path; // the request the server gets; empty: none
    };
    const Case cases[] = {
        {"plain HTTP", "install.ar.example", false, false, "/i.php"},
        {"HTTPS with the server's certificate trusted", "connect.jovex.example", true, true,
         "/connect"},
        {"HTTPS without", "connect.jovex.example", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory home;
        // Each case answers every request with "hello". It serves TLS only when the case asks for
        // it.
        TestHttpServer server([](const HttpRequest&) { return HttpResponse::text("hello"); },
                              c.tls ? &certificate : nullptr);
        std::string args = "--home " + home.path() + " --headless --run-for 2.5 --map-host " +
                           c.host + "=127.0.0.1:" + std::to_string(server.port());
        // Without --trust-cert the TLS handshake is not accepted, so the server logs no request.
        if (c.trusted) args += " --trust-cert " + certificate.certificatePath();
        auto run = runDevice(args, Capture::Errors);
        EXPECT_EQ(run.status, 0);
        // The program reports each mapping on standard error with the local port.
        EXPECT_NE(run.out.find("Requests for " + c.host +
                               " go to 127.0.0.1:" + std::to_string(server.port())),
                  std::string::npos)
            << run.out;
        std::vector<HttpRequest> requests = server.requests();
        if (c.path.empty()) {
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests.front().path(), c.path);
            // The Host header keeps the mapped name, not 127.0.0.1.
            EXPECT_EQ(requests.front().header("Host"), c.host);
        }
    }
}

TEST(DeviceProcess, AReplayDeliversEveryRowInOrderWhateverTheRate) {
    // Twenty rows 10 ms apart, each with a readout of its own, so that every row makes a line;
    // at one reading a second the device used to show one row in a hundred.
    TempDirectory home;
    // Each row's x is its index i, so each output line can be traced to its row.
    std::string trace = "t,x,y,z\n";
    for (int i = 0; i < 20; ++i)
        trace += std::to_string(i * 0.01) + "," + std::to_string(i) + ",0,0\n";
    writeTextFile(home.file("trace.csv"), trace);
    auto run = runDevice("--home " + home.path() +
                         " --headless --rate 1 --run-for 1.5 --sensor "
                         "replay:" +
                         home.file("trace.csv"));
    ASSERT_EQ(run.status, 0);
    std::vector<int> rows;
    // Skips the header line; each following line's second field is the replayed x.
    std::size_t at = run.out.find('\n') + 1; // after the header
    while (at < run.out.size()) {
        std::size_t end = run.out.find('\n', at);
        std::string line = run.out.substr(at, end - at);
        std::size_t comma = line.find(',');
        rows.push_back(std::stoi(line.substr(comma + 1)));
        at = end + 1;
    }
    // At least 20 lines, so at least one full pass of the trace.
    ASSERT_GE(rows.size(), 20u) << run.out; // at least one whole loop
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], static_cast<int>(i % 20)) << "line " << i + 1 << ":\n" << run.out;
}

TEST(DeviceProcess, AClosedOutputEndsTheRunAndSavesAsAnyExitDoes) {
    // quillet --headless | head -2: the reader goes after two lines.
    TempDirectory home;
    // Standard error goes to a file so that the closed pipe affects only standard output.
    std::string command = "exec " + std::string(QUILLET_BINARY_DIR) + "/quillet --home " +
                          home.path() + " --headless --run-for 120 2>" + home.file("log.txt");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    EXPECT_STREQ(line, "time,x,y,z,magnitude\n");
    // Reads the header and one data row, then stops reading.
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    // After this, the program's next write finds no reader. It must still exit on its own with
    // status 0.
    int status = pclose(pipe); // closes the reading end, then waits
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(readTextFile(home.file("log.txt")).find("Output closed: the device stops"),
              std::string::npos);
    // The exit saved the preferences: the screen's load count is there.
    std::string prefs = readTextFile(home.file(
        "Containers/com.ostrelapps.quillet/Library/Preferences/com.ostrelapps.quillet.plist"));
    // The preferences saved at exit contain this key.
    EXPECT_NE(prefs.find("<key>rateTheAppPlease</key>"), std::string::npos) << prefs;
}

TEST(DeviceProcess, AnUnusableHomeIsRefusedAtStart) {
    TempDirectory dir;
    writeTextFile(dir.file("file"), "not a folder\n");
    // A home whose folders exist but cannot take a file. Root writes anywhere, so under root
    // the device runs as nobody for this case.
    std::string readOnly = dir.file("read-only");
    // Every folder the home needs already exists, so only writing a file can fail.
    std::filesystem::create_directories(readOnly + "/Containers/com.ostrelapps.quillet/Documents");
    std::filesystem::create_directories(readOnly + "/Containers/com.ostrelapps.quillet/Library/"
                                                   "Caches");
    std::filesystem::create_directories(readOnly + "/Containers/com.ostrelapps.quillet/Library/"
                                                   "Preferences");
    std::filesystem::create_directories(readOnly + "/Pasteboards");
    // 0555 on every folder inside and on readOnly itself allows reading and entering but no
    // writes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(readOnly))
        std::filesystem::permissions(entry.path(), std::filesystem::perms(0555));
    std::filesystem::permissions(readOnly, std::filesystem::perms(0555));
    // The parent must be 0755 so that uid 65534 can reach readOnly at all.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    // Root ignores these permissions, so as root the program runs under setpriv as uid and gid
    // 65534 with no extra groups.
    std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    struct Case {
        const char* name;
        std::string home;
        std::string wrapper;
        std::string reason; // the end of the one line
    } cases[] = {
        {"a regular file", dir.file("file"), "", "Not a directory"},
        {"/proc/self", "/proc/self", "", ""},
        {"read-only", readOnly, asUser, "Permission denied"},
        // No file may grow: what a full disk does to every write.
        {"full", dir.file("full"), "prlimit --fsize=0", "File too large"},
    };
    for (const auto& c : cases) {
        auto run =
            runDevice("--home " + c.home + " --headless --run-for 0.1", Capture::Errors, c.wrapper);
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.out;
        std::string start = "quillet: the device home \"" + c.home + "\" cannot be used: ";
        // The one line must start with the home named in quotes.
        EXPECT_EQ(run.out.rfind(start, 0), 0u) << c.name << ": " << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << c.name << ": " << run.out;
        EXPECT_NE(run.out.find(c.reason + "\n"), std::string::npos) << c.name << ": " << run.out;
    }
    // Restores write permission so the temporary directory can be removed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(readOnly))
        std::filesystem::permissions(entry.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(readOnly, std::filesystem::perms(0755));
}
