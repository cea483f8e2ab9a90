/*
 * Tests the device profile JSON the ad client sends and the environment summary it logs. A case
 * writes the device facts file and sometimes the identifiers file, sets a network override and
 * starts a session with a testing mode and SDK name. It then decodes a fresh profile and compares
 * two views of it: shape(), the nesting of member names, and values(), the text found at dotted
 * paths. The expected text names the device's identifiers by tokens, which are swapped for the
 * real identifiers before comparing.
 */
#include "PavoFixture.h"

#include "pavo/PavoDeviceInfo.h"
#include "pavo/PavoSessionManager.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/DeviceIdentifiers.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/reachability/ReachabilityService.h"
#include "json/BCFCJSONDeserializer.h"

#include <regex>

namespace quillet::testing {
namespace {

class PavoDeviceInfoTest : public PavoFixture {
protected:
    // Writes the whole facts file, so machine and locale are always iPhone5,2 and de_CH. The
    // profile reports that locale as "de".
    static void setSystemVersion(const std::string& version) {
        ASSERT_TRUE(PropertyList::writeFile(DeviceFacts::factsFilePath(),
                                            Value(Dictionary{{"systemVersion", Value(version)},
                                                             {"machine", Value("iPhone5,2")},
                                                             {"locale", Value("de_CH")}})));
    }

    // The device's identifiers file as a device that offers no unique identifier has it.
    static void removeUniqueIdentifier() {
        // Rewrites the identifiers file with the current advertising and vendor identifiers,
        // tracking enabled and no unique identifier, which leaves the profile's identities object
        // empty.
        Expected<DeviceIdentifiers> ids = DeviceIdentifiers::current();
        ASSERT_TRUE(ids);
        ASSERT_TRUE(PropertyList::writeFile(
            DeviceIdentifiers::path(),
            Value(Dictionary{{"advertisingIdentifier", Value(ids->advertisingIdentifier)},
                             {"advertisingTrackingEnabled", Value(true)},
                             {"identifierForVendor", Value(ids->identifierForVendor)}})));
    }

    // Starts the session with no delegate and no SDK version; a null sdkName leaves the name
    // plain, so it reads "ios".
    static void startSession(int testingMode, std::optional<std::string> sdkName) {
        PavoSessionManager::startSessionWithAppIDDelegateTestingModeSdkNameSdkVersion(
            kAppID, nullptr, testingMode, std::move(sdkName), std::nullopt);
    }

    // Builds a new PavoDeviceInfo each time, so the profile reflects the facts and session as they
    // are at the call.
    static Dictionary profile() {
        std::string text = PavoDeviceInfo().toPavoJsonEntity();
        auto bytes = std::make_shared<const Bytes>(text.begin(), text.end());
        std::optional<Dictionary> parsed =
            BCFCJSONDeserializer::deserializer().deserializeAsDictionaryError(bytes, nullptr);
        EXPECT_TRUE(parsed) << text;
        return parsed.value_or(Dictionary{});
    }
};

// The members of an object and of the objects in it, in their order: "a(b,c(d)),e,f()".
std::string shape(const Value& object) {
    // Descends only into dictionaries; arrays and plain values appear as bare names, and an empty
    // object becomes "name()".
    std::string text;
    for (const auto& [key, value] : object.asDictionary()) {
        if (!text.empty()) text += ",";
        text += key;
        if (value.isDictionary()) text += "(" + shape(value) + ")";
    }
    return text;
}

const std::string kSdkAndApp = "sdk(version,name),app(app_version,release_mode),";
const std::string kIdentities = "identities(udid,mac_address,shared_udid)";
const std::string kDeviceToOS = "locale,manufacturer,model,os_version";
const std::string kFullDevice = "device(" + kIdentities + "," + kDeviceToOS +
                                ",connection_speed,identifier_for_advertising,"
                                "identifier_for_vendor,limit_ad_tracking)";

// The string values of the profile at "path.to.member=value" pairs separated by spaces, as
// "path=value" pairs in the same order; "(absent)" for a missing member.
std::string values(const Value& root, const std::string& paths) {
    // Splits the list at spaces and cuts each pair at '=', keeping only the path. The value is
    // then read from the profile and the pair is written again. Since the output has the same form
    // as the input, comparing values(root, expected) with expected checks every listed value at
    // once. A value holding a space would split the pair.
    std::string text;
    std::size_t start = 0;
    while (start < paths.size()) {
        // find gives npos when no space is left, and min turns it into the string's end, so the
        // last pair runs to the end.
        std::size_t end = std::min(paths.find(' ', start), paths.size());
        std::string path = paths.substr(start, end - start);
        path = path.substr(0, path.find('='));
        const Value* value = &root;
        // Looks up one dotted part at a time and stops once a part is missing. For "a.b": "a" is
        // found and from becomes 2, then "b" is found and from becomes 4, which is past the size
        // of 3, so the loop ends.
        for (std::size_t from = 0; value && from <= path.size();) {
            std::size_t dot = std::min(path.find('.', from), path.size());
            value = value->find(path.substr(from, dot - from));
            from = dot + 1;
        }
        if (!text.empty()) text += " ";
        text += path + "=" + (value ? std::string(value->asString()) : "(absent)");
        start = end + 1;
    }
    return text;
}

// The testing modes add testing.response, "with_ads" for 1 and "without_ads" for 2. The SDK name
// "unity" becomes "unity-ios", and cellular is reported as "wwan". System 5.1 keeps the
// advertising, vendor and tracking members but leaves them empty. Offline drops connection_speed
// and the three members after it, and a missing unique identifier leaves identities empty.
TEST_F(PavoDeviceInfoTest, ProfileEdgeCases) {
    struct Device {
        int testingMode;
        const char* systemVersion;
        NetworkOverride network;
        bool uniqueIdentifier;
        const char* sdkName; // null: none
    };
    struct Case {
        const char* name;
        Device device;
        std::string shape;
        // "path=value" pairs; ADVERTISING, VENDOR and UDID stand for the device's identifiers.
        std::string values;
    };
    // Pairs that hold in every case; the trailing space joins them to the case's own pairs.
    const std::string everyCase = "sdk.version=4.6.2 app.app_version=1.0.0 app.release_mode=true "
                                  "device.locale=de device.manufacturer=Apple "
                                  "device.model=iPhone5,2 ";
    const Case cases[] = {
        {"testing mode 0",
         {0, "10.0", NetworkOverride::WiFi, true, nullptr},
         kSdkAndApp + kFullDevice,
         "sdk.name=ios device.identities.udid=UDID device.identities.mac_address=00:1A:2B:3C:4D:5E "
         "device.os_version=10.0 device.connection_speed=wifi "
         "device.identifier_for_advertising=ADVERTISING device.identifier_for_vendor=VENDOR "
         "device.limit_ad_tracking=false"},
        {"testing with ads",
         {1, "10.0", NetworkOverride::WiFi, true, nullptr},
         kSdkAndApp + kFullDevice + ",testing(response)",
         "testing.response=with_ads"},
        {"testing without ads, a wrapping SDK, cellular",
         {2, "10.0", NetworkOverride::Cellular, true, "unity"},
         kSdkAndApp + kFullDevice + ",testing(response)",
         "testing.response=without_ads sdk.name=unity-ios device.connection_speed=wwan"},
        {"system 5.1",
         {0, "5.1", NetworkOverride::WiFi, true, nullptr},
         kSdkAndApp + kFullDevice,
         "device.os_version=5.1 device.identifier_for_advertising= "
         "device.identifier_for_vendor= device.limit_ad_tracking="},
        {"no network",
         {0, "10.0", NetworkOverride::Offline, true, nullptr},
         kSdkAndApp + "device(" + kIdentities + "," + kDeviceToOS + ")",
         "device.connection_speed=(absent)"},
        {"no unique identifier",
         {0, "10.0", NetworkOverride::WiFi, false, nullptr},
         kSdkAndApp + "device(identities()," + kDeviceToOS +
             ",connection_speed,identifier_for_advertising,identifier_for_vendor,"
             "limit_ad_tracking)",
         "device.identities.udid=(absent)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAdClient();
        // Read before the identifiers file may be rewritten, so the tokens are replaced with the
        // device's identifiers.
        Expected<DeviceIdentifiers> ids = DeviceIdentifiers::current();
        ASSERT_TRUE(ids);
        setSystemVersion(c.device.systemVersion);
        if (!c.device.uniqueIdentifier) removeUniqueIdentifier();
        ReachabilityService::setNetworkOverride(c.device.network);
        startSession(c.device.testingMode, c.device.sdkName
                                               ? std::optional<std::string>(c.device.sdkName)
                                               : std::nullopt);

        Value root(profile());
        EXPECT_EQ(shape(root), c.shape);
        std::string expected = everyCase + c.values;
        // Each token is replaced at its first place only, and a token that is missing leaves the
        // text as it is; "device.identifier_for_vendor=VENDOR" becomes
        // "device.identifier_for_vendor=" followed by the vendor identifier.
        for (auto [token, value] : {std::pair{"ADVERTISING", ids->advertisingIdentifier},
                                    std::pair{"VENDOR", ids->identifierForVendor},
                                    std::pair{"UDID", ids->uniqueIdentifier.value_or("")}})
            if (auto at = expected.find(token); at != std::string::npos)
                expected.replace(at, std::string_view(token).size(), value);
        EXPECT_EQ(values(root, expected), expected);
    }
}

// With no session the sdk object has no members, while app and device are complete.
TEST_F(PavoDeviceInfoTest, BeforeASessionTheSdkPartEndsAtTheMissingVersion) {
    setSystemVersion("10.0");
    Value root(profile());
    EXPECT_EQ(shape(root), "sdk(),app(app_version,release_mode)," + kFullDevice);
}

// Versions compare part by part as numbers, not as text. So "5.10" is below "6.0" because 5 is
// less than 6, and "06.0" counts as 6.0. The lone "6" counts as below "6.0", while "6.0.1" is
// above it.
TEST_F(PavoDeviceInfoTest, SystemVersionsCompareByTheNumbersOfTheirParts) {
    struct Case {
        const char* version;
        bool atLeast6;
    } cases[] = {
        {"5.1", false}, {"6.0", true}, {"6", false},    {"6.0.1", true},
        {"10.0", true}, {"12", true},  {"5.10", false}, {"06.0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PavoDeviceInfo::systemVersionIsAtLeast(c.version, "6.0"), c.atLeast6)
            << c.version;
}

// The vendor, advertising and tracking lines appear only at 10.0, and "Limit Ad Tracking" reads
// "off" when tracking is enabled. The SDK version joins the name, the platform and the version
// number as "unity-ios-4.6.2".
TEST_F(PavoDeviceInfoTest, EnvironmentSummaryLines) {
    struct Case {
        const char* systemVersion;
        bool trackingEnabled;
        bool identifierLines;
    } cases[] = {{"10.0", true, true}, {"10.0", false, true}, {"5.1", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemVersion);
        resetAdClient();
        setSystemVersion(c.systemVersion);
        ASSERT_TRUE(DeviceIdentifiers::setAdvertisingTrackingEnabled(c.trackingEnabled));
        startSession(0, "unity");
        Expected<DeviceIdentifiers> ids = DeviceIdentifiers::current();
        auto before = Log::shared().lineCount();
        PavoDeviceInfo().printEnvironmentInformationWithAppID(kAppID);
        auto lines = Log::shared().recentLines();
        std::vector<std::string> written;
        // Takes as many lines from the end of the recent lines as the count grew, for example the
        // last 11 after 11 new lines. From each line it drops everything up to the first "] ",
        // which must end the log's own prefix, since every expected line starts with "[Pavo]".
        for (auto i = lines.size() - (Log::shared().lineCount() - before); i < lines.size(); ++i)
            written.push_back(lines[i].substr(lines[i].find("] ") + 2));
        std::vector<std::string> expected = {
            "[Pavo] App ID: " + std::string(kAppID),
            "[Pavo] SDK Version: unity-ios-4.6.2",
            std::string("[Pavo] OS Version: ") + c.systemVersion,
            "[Pavo] App Version: 1.0.0 (1)",
            "[Pavo] UDID: " + *ids->uniqueIdentifier,
        };
        if (c.identifierLines) {
            expected.push_back("[Pavo] ID for Vendor (UUID): " + ids->identifierForVendor);
            expected.push_back("[Pavo] ID for Advertising (UUID): " + ids->advertisingIdentifier);
            expected.push_back(std::string("[Pavo] Limit Ad Tracking: ") +
                               (c.trackingEnabled ? "off" : "on"));
        }
        expected.push_back("[Pavo] MAC Address: 00:1A:2B:3C:4D:5E");
        expected.push_back("[Pavo] Model: iPhone5,2");
        expected.push_back("[Pavo] Connection: wifi");
        EXPECT_EQ(written, expected);
    }
}

} // namespace
} // namespace quillet::testing
