#pragma once

#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <string>

namespace quillet::testing {

// A device for the tracking clients' tests: a temporary home with the app bundle installed
// under `bundleIdentifier`, a fixed hardware address, the main run loop bound to the test's
// thread on a manual clock, and a quiet developer log. Transport settings are cleared on both
// ends, so every test starts without trusted certificates or host mappings.
class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Developer-log lines written since SetUp that contain `text`.
    int logLinesContaining(const std::string& text) const;

    TempDirectory home;
    std::string bundleIdentifier = "com.ostrelapps.quillet";
    std::string macAddress = "00:1a:2b:3c:4d:5e";

private:
    std::uint64_t firstLogLine_ = 0;
};

} // namespace quillet::testing
