/*
 * Gives each device test a fresh platform environment with a manual clock, log echo off and a
 * device built from the fixture's MAC address, and installs the app from the resources into a
 * temporary home; TearDown drops the environment again.
 */
#include "support/DeviceFixture.h"

#include "platform/foundation/Log.h"

#include <algorithm>

namespace quillet::testing {

void DeviceFixture::SetUp() {
    environment.emplace(PlatformEnvironment::Configuration{
        .time = TimeSource::Manual,
        .manualStart = wallTimeSince1970(1'700'000'000.0),
        .log = LogEcho::Off,
        .device = {DeviceFacts::parseMacAddress(macAddress), ""},
    });
    auto installed =
        environment->installApp(home.path(), sourceDir() + "/resources", bundleIdentifier);
    // A failed install stops the test with the error's description.
    ASSERT_TRUE(installed) << installed.error().localizedDescription();
}

void DeviceFixture::TearDown() {
    environment.reset();
}

int DeviceFixture::logLinesContaining(const std::string& text) const {
    // The environment started the log afresh.
    std::vector<std::string> lines = Log::shared().recentLines();
    // Counts recent lines that contain the text anywhere, not whole-line matches.
    return static_cast<int>(std::ranges::count_if(
        lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

} // namespace quillet::testing
