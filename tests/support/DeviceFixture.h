#pragma once

#include "platform/environment/PlatformEnvironment.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace quillet::testing {

// A device for the tracking clients' tests: a fresh platform environment on a manual clock
// with a quiet developer log and a fixed hardware address, and the app bundle installed under
// `bundleIdentifier` in a temporary home. Every test starts without trusted certificates, host
// mappings or anything else an earlier test set.
class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Developer-log lines written since SetUp that contain `text`.
    int logLinesContaining(const std::string& text) const;

    TempDirectory home;
    std::string bundleIdentifier = "com.ostrelapps.quillet";
    std::string macAddress = "00:1a:2b:3c:4d:5e";
    std::optional<PlatformEnvironment> environment;
};

} // namespace quillet::testing
