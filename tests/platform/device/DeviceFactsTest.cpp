/*
 * Tests DeviceFacts, which answers device questions for the app from the host. It covers an
 * interface called en0, whose address is either fixed through configure or taken from a named host
 * interface, locale answers derived from LC_ALL, LANG and LANGUAGE, and machine, model and version
 * answers that a facts file in the device home can override. The listedAddress helper reads en0
 * back through the raw interface-list query in two steps, size and then data, and unpacks the
 * returned header and link-level record itself. The tests therefore check the bytes a low-level
 * caller would see. Configuration and environment variables are process-wide, so each test sets
 * what it depends on before asking.
 */
#include "platform/device/DeviceFacts.h"

#include "platform/device/NetworkInterfaces.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/PropertyList.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace quillet {
namespace {

// Six-byte address used as the fixed primary address; ParsesMacAddressText checks that the colon
// text of the same bytes parses to exactly this array.
constexpr std::array<std::uint8_t, 6> kAddress = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

class DeviceFactsTest : public ::testing::Test {
protected:
    // Each test runs in its own environment, so an address or interface set with
    // DeviceFacts::configure does not carry over to the next test, as PlatformEnvironmentTest
    // checks for the device facts service.
    PlatformEnvironment environment{TimeSource::System};

    // The primary interface's address as the interface-list query reports it.
    static std::optional<Bytes> listedAddress(std::string* name = nullptr) {
        // An index of 0 means no interface answers to en0, so the query is not attempted.
        unsigned index = DeviceFacts::interfaceIndex("en0");
        std::size_t size = 0;
        // The first call passes no buffer and only reports in size how many bytes the record
        // needs; the second fills a buffer of that size. If either call fails, there is no
        // address.
        if (index == 0 || !DeviceFacts::interfaceList(index, nullptr, size)) return std::nullopt;
        std::vector<char> buffer(size);
        if (!DeviceFacts::interfaceList(index, buffer.data(), size)) return std::nullopt;
        InterfaceMessageHeader header;
        LinkLevelAddress link;
        // The record is a header followed directly by a link-level address; copying with memcpy
        // into local structs avoids reading them through pointers into a char buffer that may not
        // be aligned for them.
        std::memcpy(&header, buffer.data(), sizeof header);
        std::memcpy(&link, buffer.data() + sizeof header, sizeof link);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_EQ(header.index, index);
        EXPECT_EQ(link.family, DeviceFacts::kLinkLevelFamily);
        // The interface name is the first nameLength bytes of link.data, so it is built from the
        // pointer and that length.
        if (name) *name = std::string(link.data, link.nameLength);
        const std::uint8_t* bytes = linkLevelAddressBytes(&link);
        return Bytes(bytes, bytes + link.addressLength);
    }
};

TEST_F(DeviceFactsTest, ParsesMacAddressText) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"00:1a:2b:3c:4d:5e", true},
        {"00:1A:2B:3C:4D:5E", true},
        {"00-1a-2b-3c-4d-5e", false},
        {"00:1a:2b:3c:4d", false},
        {"00:1a:2b:3c:4d:5g", false},
        {"00:1a:2b:3c:4d:5e:", false},
        {"", false},
    };
    // The valid forms are six colon-separated pairs of hex digits in either case; dashes, five
    // groups, a non-hex digit, a trailing colon and empty text are all rejected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = DeviceFacts::parseMacAddress(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*parsed, kAddress);
        }
    }
}

// The empty interface name leaves the fixed address alone to define en0.
TEST_F(DeviceFactsTest, FixedAddressIsTheAddressOfEn0) {
    DeviceFacts::configure({kAddress, ""});
    std::string name;
    auto listed = listedAddress(&name);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, Bytes(kAddress.begin(), kAddress.end()));
    EXPECT_EQ(name, "en0");
    // Every entry of the address list is link-level, and en0 must appear exactly once, as an
    // Ethernet entry carrying the fixed address.
    auto addresses = DeviceFacts::interfaceAddresses();
    ASSERT_TRUE(addresses);
    int en0Entries = 0;
    for (const auto& entry : *addresses) {
        EXPECT_EQ(entry.family, DeviceFacts::kLinkLevelFamily);
        if (entry.name != "en0") continue;
        ++en0Entries;
        EXPECT_EQ(entry.linkType, DeviceFacts::kEthernetLinkType);
        EXPECT_EQ(entry.address, Bytes(kAddress.begin(), kAddress.end()));
    }
    EXPECT_EQ(en0Entries, 1);
}

TEST_F(DeviceFactsTest, NamedInterfaceThatDoesNotExist) {
    // With no fixed address, en0 comes from the named host interface; as the host has no interface
    // of this name, interfaceIndex reports 0 and the list query finds nothing.
    DeviceFacts::configure({std::nullopt, "quilletnone9"});
    EXPECT_EQ(DeviceFacts::interfaceIndex("en0"), 0u);
    EXPECT_FALSE(listedAddress());
    // A fixed address gives the device its "en0" all the same.
    DeviceFacts::configure({kAddress, "quilletnone9"});
    EXPECT_NE(DeviceFacts::interfaceIndex("en0"), 0u);
    EXPECT_EQ(listedAddress(), Bytes(kAddress.begin(), kAddress.end()));
}

TEST_F(DeviceFactsTest, HostInterfaceNamedAsPrimaryKeepsItsOwnAddress) {
    // Runs once for each host interface with a six-byte address that is not itself called en0; on
    // a host with none, the loop checks nothing.
    for (const auto& host : NetworkInterfaces::systemInterfaces()) {
        if (host.address.size() != 6 || host.name == "en0") continue;
        SCOPED_TRACE(host.name);
        DeviceFacts::configure({std::nullopt, host.name});
        // en0 resolves to the host's own index for this interface, and the listed address is the
        // host's address, not a configured one.
        EXPECT_EQ(DeviceFacts::interfaceIndex("en0"), host.index);
        EXPECT_EQ(DeviceFacts::interfaceIndex(host.name), 0u); // it is known as en0 now
        EXPECT_EQ(listedAddress(), host.address);
    }
}

TEST_F(DeviceFactsTest, QueriesForUnknownIndicesAndSmallBuffersFail) {
    DeviceFacts::configure({kAddress, ""});
    std::size_t size = 0;
    // An index that no interface has fails even for a size query.
    EXPECT_FALSE(DeviceFacts::interfaceList(100000, nullptr, size));
    unsigned index = DeviceFacts::interfaceIndex("en0");
    ASSERT_TRUE(DeviceFacts::interfaceList(index, nullptr, size));
    std::vector<char> buffer(size);
    // One byte short of what the size query reported, kept in its own variable because the call
    // writes a size back through its argument.
    std::size_t tooSmall = size - 1;
    EXPECT_FALSE(DeviceFacts::interfaceList(index, buffer.data(), tooSmall));
}

// LC_ALL overrides LANG, the encoding after '.' and the modifier after '@' are dropped, C, POSIX
// and an empty value fall back to en_US, and a bare language has no country. LANGUAGE, when set,
// gives the preferred list in order with empty entries skipped; otherwise the list is just the
// language code, as de_CH gives {"de"}.
TEST_F(DeviceFactsTest, LocaleFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* language;
        const char* identifier;
        const char* languageCode;
        const char* countryCode;
        std::vector<std::string> preferred;
    } cases[] = {
        {"", "de_CH.UTF-8", "", "de_CH", "de", "CH", {"de"}},
        {"fr_FR@euro", "de_CH.UTF-8", "", "fr_FR", "fr", "FR", {"fr"}},
        {"", "C", "", "en_US", "en", "US", {"en"}},
        {"", "POSIX", "", "en_US", "en", "US", {"en"}},
        {"", "", "", "en_US", "en", "US", {"en"}},
        {"", "eo", "", "eo", "eo", "", {"eo"}},
        {"", "de_DE.UTF-8", "de_CH:fr::en", "de_DE", "de", "DE", {"de_CH", "fr", "en"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll) + "/" + c.lang);
        // An empty LC_ALL counts as unset, as the de_CH case shows; LC_MESSAGES is removed so that
        // no value inherited from the host's environment takes part.
        setenv("LC_ALL", c.lcAll, 1);
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        setenv("LANGUAGE", c.language, 1);
        EXPECT_EQ(DeviceFacts::localeIdentifier(), c.identifier);
        EXPECT_EQ(DeviceFacts::languageCode(), c.languageCode);
        EXPECT_EQ(DeviceFacts::countryCode(), c.countryCode);
        EXPECT_EQ(DeviceFacts::preferredLanguages(), c.preferred);
    }
}

// A facts file in the device home overrides machine, model, system version and locale entry by
// entry; when it gives a locale, the preferred languages follow that locale and not LANGUAGE.
TEST_F(DeviceFactsTest, TheFactsFileDescribesAnotherDevice) {
    testing::TempDirectory home;
    DeviceHome::configure(home.path(), "com.example.app");
    // Host answers are taken before any facts file exists, for the second case to compare against.
    std::string hostMachine = DeviceFacts::machine();
    std::string hostVersion = DeviceFacts::systemVersion();
    setenv("LANGUAGE", "fr:en", 1);
    // The second case calls DeviceFacts while the array is built, before the loop writes a file,
    // so its expected values are the host's own answers.
    struct Case {
        Dictionary facts;
        std::string machine, model, version, locale;
        std::vector<std::string> preferred;
    } cases[] = {
        {{{"machine", Value("iPhone5,2")},
          {"model", Value("iPhone")},
          {"systemVersion", Value("5.1")},
          {"locale", Value("de_CH")}},
         "iPhone5,2",
         "iPhone",
         "5.1",
         "de_CH",
         {"de"}},
        // Entries that are missing, empty or not text leave the host's answer.
        {{{"systemVersion", Value(6)}, {"machine", Value("")}},
         hostMachine,
         DeviceFacts::model(),
         hostVersion,
         DeviceFacts::localeIdentifier(),
         {"fr", "en"}},
    };
    for (const Case& c : cases) {
        // Each case rewrites the whole file, so the second case's facts replace all of the first
        // case's facts rather than adding to them.
        ASSERT_TRUE(PropertyList::writeFile(DeviceFacts::factsFilePath(), Value(c.facts)));
        EXPECT_EQ(DeviceFacts::machine(), c.machine);
        EXPECT_EQ(DeviceFacts::model(), c.model);
        EXPECT_EQ(DeviceFacts::systemVersion(), c.version);
        EXPECT_EQ(DeviceFacts::localeIdentifier(), c.locale);
        EXPECT_EQ(DeviceFacts::preferredLanguages(), c.preferred);
    }
    unsetenv("LANGUAGE");
    // Points the device home at a folder holding no facts file, so the file written here no longer
    // shapes the answers.
    DeviceHome::configure(home.path() + "/elsewhere", "com.example.app");
}

TEST_F(DeviceFactsTest, SystemDescription) {
    EXPECT_FALSE(DeviceFacts::model().empty());
    EXPECT_FALSE(DeviceFacts::machine().empty());
    EXPECT_EQ(DeviceFacts::systemName(), "Linux");
    std::string version = DeviceFacts::systemVersion();
    EXPECT_FALSE(version.empty());
    // The version must consist of nothing but digits and dots.
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos);
}

} // namespace
} // namespace quillet
