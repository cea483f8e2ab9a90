/*
 * Tests how ProcessInfo detects a tracer. tracerPidFromStatus must take the number after a line
 * starting with "TracerPid:" in the given status text. It gives no value when the field is missing
 * or empty, is not a non-negative number, or is only the end of a longer name. isBeingTraced must
 * be false in the test process and true in a child that asks to be traced.
 */
#include "platform/foundation/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillet;

namespace {

TEST(ProcessInfo, ReadsTheTracerFromTheProcessStatus) {
    struct Case {
        const char* status;
        std::optional<long> tracer;
    } cases[] = {
        {"Name:\tquillet\nState:\tR (running)\nTracerPid:\t0\nUid:\t1000\n", 0},
        {"Name:\tquillet\nTracerPid:\t4242\n", 4242},
        {"TracerPid: 17", 17},
        {"Name:\tquillet\nUid:\t1000\n", std::nullopt},
        {"TracerPid:\t\n", std::nullopt},
        {"TracerPid:\tx1\n", std::nullopt},
        {"TracerPid:\t-3\n", std::nullopt},
        {"XTracerPid:\t5\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessInfo::tracerPidFromStatus(c.status), c.tracer) << c.status;
}

TEST(ProcessInfo, AProcessIsTracedWhileADebuggerIsAttached) {
    EXPECT_FALSE(ProcessInfo::isBeingTraced());
    // A child that makes this process its tracer, as a debugger would be, and reports what it
    // sees: 1 traced, 0 not, 2 when the system does not allow tracing.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
        // After PTRACE_TRACEME the parent is the child's tracer, so the child's own check should
        // report being traced.
        _exit(ProcessInfo::isBeingTraced() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "tracing is not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
