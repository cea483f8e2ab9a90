/*
 * Exercises the routines that turn the device's network address and identifiers file into
 * identifier strings. DeviceFacts::configure sets the address and an interface name, and SetUp
 * points DeviceHome at a fresh temporary home. The tests check each textual and hashed form of a
 * known address. They check what each routine returns, and what it writes to the log or to
 * standard output, when no address is configured. They also check that getMacAddressAR stays
 * within its buffer and which identifiers come from a property-list file in that home. Two helpers
 * capture the standard output and the new log lines produced around a call.
 */
#include "identity/HardwareIdentifiers.h"

#include "platform/device/DeviceFacts.h"
#include "platform/device/DeviceIdentifiers.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>

namespace quillet {
namespace {

// Expected digests computed independently:
//   printf '00:1A:2B:3C:4D:5E' | openssl dgst -sha1      -> 7eea0b49...
//   printf '00:1A:2B:3C:4D:5E' | openssl dgst -md5       -> 64ef59ed...
//   printf '\x00\x1a\x2b\x3c\x4d\x5e' | openssl dgst -sha1 -> b4d86968...
//   printf '' | openssl dgst -sha1 / -md5
constexpr const char* kSHA1OfUpperText = "7eea0b498f9cc0f7fc6b3eff0aab3fa973a5e491";
constexpr const char* kMD5OfUpperTextUpper = "64EF59ED159B1CFD56057DA3B82A7677";
constexpr const char* kODIN1 = "b4d86968aa36fcfd36ded2445caf5c93e9c2ea74";
constexpr const char* kSHA1OfNothing = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
constexpr const char* kMD5OfNothingUpper = "D41D8CD98F00B204E9800998ECF8427E";

class HardwareIdentifiersTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so files written by one test are not seen by
    // another.
    void SetUp() override { DeviceHome::configure(home.path(), "com.example.app"); }

    static std::string macAR() {
        // 18 bytes hold the 17 characters of a colon-separated address plus the terminator.
        char buffer[18];
        return getMacAddressAR(buffer, sizeof buffer, "en0");
    }
    // What `call` writes to standard output.
    static std::string standardOutputOf(const std::function<void()>& call) {
        std::ostringstream captured;
        // Swapping std::cout's buffer sends the call's output into the string; the previous buffer
        // is put back afterwards.
        auto* previous = std::cout.rdbuf(captured.rdbuf());
        call();
        std::cout.rdbuf(previous);
        return captured.str();
    }
    // The developer-log lines `call` writes (messages without their time stamp).
    static std::vector<std::string> logLinesOf(const std::function<void()>& call) {
        // recentLines returns more than the new lines, so the difference in line counts says how
        // many to take from the end.
        std::uint64_t before = Log::shared().lineCount();
        call();
        auto lines = Log::shared().recentLines();
        std::size_t added = static_cast<std::size_t>(Log::shared().lineCount() - before);
        std::vector<std::string> messages;
        for (std::size_t i = lines.size() - added; i < lines.size(); ++i)
            messages.push_back(lines[i].substr(lines[i].find("] ") + 2));
        return messages;
    }

    testing::TempDirectory home;
    PlatformEnvironment environment{TimeSource::System};
};

TEST_F(HardwareIdentifiersTest, FormsOfAKnownAddress) {
    // The address is given in lower case. The routines differ in case and separators: for example,
    // getMACID drops the colons and getMacAddress uses upper case.
    DeviceFacts::configure({DeviceFacts::parseMacAddress("00:1a:2b:3c:4d:5e"), ""});
    struct Case {
        const char* routine;
        std::optional<std::string> actual;
        std::string expected;
    } cases[] = {
        {"getMACAddress", JovexHardwareIdentifiers::getMACAddress(), "00:1a:2b:3c:4d:5e"},
        {"getMACID", JovexHardwareIdentifiers::getMACID(), "001a2b3c4d5e"},
        {"getSHA1MacAddress", JovexHardwareIdentifiers::getSHA1MacAddress(), kSHA1OfUpperText},
        {"getMacAddress", PavoHardwareIdentifiers::getMacAddress(), "00:1A:2B:3C:4D:5E"},
        {"getMacAddressAR", macAR(), "00:1A:2B:3C:4D:5E"},
        {"hashedMAC", hashedMAC(), kMD5OfUpperTextUpper},
        {"ARODIN1", ARODIN1(), kODIN1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        // An optional equals a string only when it holds that string.
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST_F(HardwareIdentifiersTest, DeviceWithoutEn0) {
    DeviceFacts::configure({std::nullopt, "quilletnone9"});
    std::optional<std::string> jovex = "unset";
    auto jovexLog = logLinesOf([&] { jovex = JovexHardwareIdentifiers::getMACAddress(); });
    EXPECT_EQ(jovex, std::nullopt);
    // Jovex's routine reports the failure in the developer log, while Pavo's prints the same text
    // to standard output and logs nothing; ARODIN1 is silent in both places.
    EXPECT_EQ(jovexLog, std::vector<std::string>{"Error: if_nametoindex error\n"});

    std::optional<std::string> pavo = "unset";
    std::vector<std::string> pavoLog;
    auto pavoOutput = standardOutputOf(
        [&] { pavoLog = logLinesOf([&] { pavo = PavoHardwareIdentifiers::getMacAddress(); }); });
    EXPECT_EQ(pavo, std::nullopt);
    EXPECT_EQ(pavoOutput, "Error: if_nametoindex error\n");
    EXPECT_TRUE(pavoLog.empty());

    std::optional<std::string> odin = "unset";
    std::vector<std::string> arLog;
    auto arOutput = standardOutputOf([&] { arLog = logLinesOf([&] { odin = ARODIN1(); }); });
    EXPECT_EQ(odin, std::nullopt);
    EXPECT_TRUE(arOutput.empty());
    EXPECT_TRUE(arLog.empty());

    EXPECT_EQ(JovexHardwareIdentifiers::getMACID(), std::nullopt);
    // The hashing routines still return a digest, of empty input, rather than nothing.
    EXPECT_EQ(JovexHardwareIdentifiers::getSHA1MacAddress(), kSHA1OfNothing);
    EXPECT_EQ(macAR(), "");
    EXPECT_EQ(hashedMAC(), kMD5OfNothingUpper);
}

TEST_F(HardwareIdentifiersTest, AddressTextNeverOverrunsTheBuffer) {
    DeviceFacts::configure({DeviceFacts::parseMacAddress("00:1a:2b:3c:4d:5e"), ""});
    struct Case {
        std::size_t size;
        std::string text;
    } cases[] = {
        {18, "00:1A:2B:3C:4D:5E"},
        {64, "00:1A:2B:3C:4D:5E"},
        {17, "00:1A:2B:3C:4D"},
        {3, "00"},
        {2, ""},
        {1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Four guard bytes beyond the stated size must still read '#', showing nothing is written
        // past it.
        std::string buffer(c.size + 4, '#');
        EXPECT_EQ(std::string(getMacAddressAR(buffer.data(), c.size, "en0")), c.text);
        EXPECT_EQ(buffer.substr(c.size), "####");
    }
    char untouched = '#';
    // With size 0, not even a terminator is written.
    getMacAddressAR(&untouched, 0, "en0");
    EXPECT_EQ(untouched, '#');
    char other[18];
    // An unknown interface name gives an empty string.
    EXPECT_STREQ(getMacAddressAR(other, sizeof other, "quilletnone9"), "");
}

// The device's identifiers file holds four distinct values; each routine answers the one it
// stands for, read from the file, and the tracking setting follows the device's.
TEST_F(HardwareIdentifiersTest, PlatformIdentifiersComeFromTheDevice) {
    const std::string advertising = "0E7B1C4A-5D2F-4A8E-9B3C-6F1D2E3A4B5C";
    const std::string vendor = "9A8B7C6D-1E2F-4A3B-8C4D-5E6F7A8B9C0D";
    const std::string unique = "c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3c3";
    // Writes the file at the path DeviceIdentifiers uses under the configured home, as an XML
    // property list.
    ASSERT_TRUE(PropertyList::writeFile(DeviceIdentifiers::path(),
                                        Value(Dictionary{
                                            {"advertisingIdentifier", Value(advertising)},
                                            {"advertisingTrackingEnabled", Value(false)},
                                            {"identifierForVendor", Value(vendor)},
                                            {"uniqueIdentifier", Value(unique)},
                                        }),
                                        PropertyList::Format::Xml));
    // The tracking setting comes back as the text "true" or "false", not as a bool.
    struct Case {
        const char* routine;
        std::optional<std::string> actual;
        std::optional<std::string> expected;
    } cases[] = {
        {"getAdvertisingIdentifier", JovexHardwareIdentifiers::getAdvertisingIdentifier(),
         advertising},
        {"isAdvertisingTrackingEnabled", JovexHardwareIdentifiers::isAdvertisingTrackingEnabled(),
         "false"},
        // The connect client never uses the device's unique identifier, though it has one.
        {"getUniqueIdentifier", JovexHardwareIdentifiers::getUniqueIdentifier(), std::nullopt},
        {"getUdid", PavoHardwareIdentifiers::getUdid(), unique},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        EXPECT_EQ(c.actual, c.expected);
    }
    // A change made through DeviceIdentifiers shows on the next read, and the advertising
    // identifier is left as it was.
    ASSERT_TRUE(DeviceIdentifiers::setAdvertisingTrackingEnabled(true));
    EXPECT_EQ(JovexHardwareIdentifiers::isAdvertisingTrackingEnabled(), "true");
    EXPECT_EQ(JovexHardwareIdentifiers::getAdvertisingIdentifier(), advertising);
}

TEST_F(HardwareIdentifiersTest, DeviceWithoutIdentifiersReportsNone) {
    testing::writeTextFile(home.path() + "/file", "x");
    // The device home now lies beneath a regular file, so no identifiers file can be read there,
    // and each routine returns nothing.
    DeviceHome::configure(home.path() + "/file/device", "com.example.app");
    EXPECT_EQ(JovexHardwareIdentifiers::getAdvertisingIdentifier(), std::nullopt);
    EXPECT_EQ(JovexHardwareIdentifiers::isAdvertisingTrackingEnabled(), std::nullopt);
    EXPECT_EQ(PavoHardwareIdentifiers::getUdid(), std::nullopt);
}

} // namespace
} // namespace quillet
