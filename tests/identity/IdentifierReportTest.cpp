/*
 * Checks the text printIdentifierReport writes for a configured device. Each test points
 * DeviceHome at a temporary directory, sets the device facts, writes the report into a string
 * stream and compares lines. The first test needs a known MAC address and fresh preferences so the
 * derived lines are fixed and the shared value is newly chosen. The second sets no address. The
 * third needs only a failed stream, for which the function returns 1 instead of 0.
 */
#include "identity/IdentifierReport.h"

#include "identity/SharedUDID.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/DeviceIdentifiers.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace quillet {
namespace {

TEST(IdentifierReport, KnownAddressOnAFreshDevice) {
    testing::TempDirectory home;
    PlatformEnvironment environment(TimeSource::System);
    DeviceHome::configure(home.path(), "com.example.report");
    UserDefaults::configureStandard(DeviceHome::current().preferencesFile());
    // Every MAC-derived line below comes from this parsed address, so the digests in expectedStart
    // hold only for this exact address.
    DeviceFacts::configure({DeviceFacts::parseMacAddress("00:1a:2b:3c:4d:5e"), ""});
    JXCSharedUDID::setOptOut(false); // clears a value cached by an earlier test
    std::ostringstream out;
    EXPECT_EQ(printIdentifierReport(out), 0);
    // The facts are reset before any ASSERT, because a failing ASSERT returns early and would
    // leave this address set for later tests of the process.
    DeviceFacts::configure({});

    auto device = DeviceIdentifiers::current();
    ASSERT_TRUE(device);
    // Only this fixed prefix is compared exactly. The SharedUDID value that follows it is random,
    // so it is matched by the regular expression below.
    std::string expectedStart = "getMACAddress: 00:1a:2b:3c:4d:5e\n"
                                "getMACID: 001a2b3c4d5e\n"
                                "getSHA1MacAddress: 7eea0b498f9cc0f7fc6b3eff0aab3fa973a5e491\n"
                                "getMacAddress: 00:1A:2B:3C:4D:5E\n"
                                "getMacAddressAR: 00:1A:2B:3C:4D:5E\n"
                                "hashedMAC: 64EF59ED159B1CFD56057DA3B82A7677\n"
                                "ARODIN1: b4d86968aa36fcfd36ded2445caf5c93e9c2ea74\n"
                                "getAdvertisingIdentifier: " +
                                device->advertisingIdentifier +
                                "\n"
                                "isAdvertisingTrackingEnabled: true\n"
                                "getUdid: " +
                                *device->uniqueIdentifier + "\n";
    std::string report = out.str();
    ASSERT_EQ(report.substr(0, expectedStart.size()), expectedStart);
    // The rest must be exactly three lines: a 40-digit lowercase hex value, error code 0, and a
    // slot count of 1, which is the single slot this fresh home gets from the lookup.
    EXPECT_TRUE(std::regex_match(report.substr(expectedStart.size()),
                                 std::regex("SharedUDID: [0-9a-f]{40}\n"
                                            "SharedUDID error code: 0\n"
                                            "getSharedUDIDSlotCount: 1\n")))
        << report;
}

TEST(IdentifierReport, AbsentValuesPrintAsNone) {
    testing::TempDirectory home;
    PlatformEnvironment environment(TimeSource::System);
    DeviceHome::configure(home.path(), "com.example.report");
    // With no address, each MAC-based line prints (none), except getMacAddressAR, which prints an
    // empty value as the list below expects.
    DeviceFacts::configure({std::nullopt, "quilletnone9"});
    std::ostringstream out;
    EXPECT_EQ(printIdentifierReport(out), 0);
    DeviceFacts::configure({});
    std::string report = out.str();
    for (const char* line : {"getMACAddress: (none)\n", "getMACID: (none)\n",
                             "getMacAddress: (none)\n", "getMacAddressAR: \n", "ARODIN1: (none)\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line;
}

TEST(IdentifierReport, FailedStreamIsReported) {
    std::ostringstream out;
    // badbit makes every write fail, so the function reports 1 and needs no device setup.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(printIdentifierReport(out), 1);
}

} // namespace
} // namespace quillet
