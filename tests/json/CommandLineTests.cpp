// Runs the quillet-json tool on files in a temporary directory.
#include "support/TempDirectory.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace quillet {
namespace {

// Captured standard output and exit code of one tool run; status stays -1 when the tool could not
// be started or did not exit normally.
struct ToolRun {
    std::string output;
    int status;
};

// Runs the command through the shell, so arguments may carry redirections such as "< file" or
// "2>/dev/null"; only standard output is captured.
ToolRun runTool(const std::string& arguments) {
    // The launcher runs a tool built for another processor (an emulator), or is empty.
    std::string command =
        std::string(QUILLET_TOOL_LAUNCHER " ") + QUILLET_BINARY_DIR "/quillet-json " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{"", -1};
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    // Appends exactly n bytes per read, stopping when fread returns 0 at end of output.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    // pclose returns a wait status; a run ended by a signal is reported as -1 rather than an exit
    // code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Notable cases: "tru" prints "none" with status 0, --null-none drops nulls, and empty input fails
// in the deserializer's own domain with code -11 and no message.
TEST(CommandLineTest, PrintsTheValueNoneOrTheError) {
    struct Case {
        std::string input;
        const char* flags;
        const char* output;
        int status;
    };
    const Case cases[] = {
        {" { \"a\" : [ 1, 2.50, true, null, \"x\\/y\" ] } ", "",
         "{\"a\":[1,2.5,true,null,\"x/y\"]}\n", 0},
        {"[1e5, 100000000000000000000, 1.000000000000000005]", "",
         "[100000,100000000000000000000,1.000000000000000005]\n", 0},
        {"tru", "", "none\n", 0},
        {"null", "--null-none", "none\n", 0},
        {"{\"a\":null,\"b\":[null]}", "--null-none", "{\"b\":[]}\n", 0},
        {"\"\\q\"", "", "\"q\"\n", 0},
        {"\"\\q\"", "--strict-escapes",
         "error kJSONScannerErrorDomain -303 Could not scan string constant. Unknown escape "
         "code.\n",
         1},
        {"[,1]", "",
         "error kJSONScannerErrorDomain -202 Could not scan array. Could not scan a value.\n", 1},
        {"", "", "error BCFCJSONDeserializerErrorDomain -11\n", 1},
        {std::string(100000, '['), "",
         "error kJSONScannerErrorDomain -202 Could not scan array. Could not scan a value.\n", 1},
    };
    testing::TempDirectory dir;
    for (const auto& c : cases) {
        // One path is reused, and each case overwrites input.json before its run.
        std::string path = dir.file("input.json");
        testing::writeTextFile(path, c.input);
        // Empty flags leave a leading space, which the shell ignores.
        ToolRun run = runTool(std::string(c.flags) + " " + path);
        EXPECT_EQ(run.output, c.output) << c.input;
        EXPECT_EQ(run.status, c.status) << c.input;
    }
}

TEST(CommandLineTest, ReadsStandardInput) {
    testing::TempDirectory dir;
    std::string path = dir.file("in.json");
    testing::writeTextFile(path, "[true]");
    // Both "-" and no file argument make the tool read standard input, which the shell redirect
    // supplies.
    EXPECT_EQ(runTool("- < " + path).output, "[true]\n");
    EXPECT_EQ(runTool("< " + path).output, "[true]\n");
}

TEST(CommandLineTest, RefusesUnknownOptionsAndMissingFiles) {
    testing::TempDirectory dir;
    // Both an unknown option and a missing file exit with status 2; standard error is discarded.
    EXPECT_EQ(runTool("--bogus 2>/dev/null").status, 2);
    EXPECT_EQ(runTool(dir.file("missing.json") + " 2>/dev/null").status, 2);
}

} // namespace
} // namespace quillet
