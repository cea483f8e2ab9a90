/*
 * Builds the JSON profile the ad client sends with its requests, and the environment summary it
 * logs. toPavoJsonEntity combines the sdk, app and device dictionaries, plus testing when the
 * session's mode asks for it. Each part is built by gathered, which appends pairs in order and
 * stops at the first absent value. The SDK name and version and the testing mode come from the
 * session manager; identifiers, model, network and locale come from device and hardware helpers.
 * Advertising identifiers are read only when systemVersionIsAtLeast places the system at or above
 * the constant below.
 */
#include "pavo/PavoDeviceInfo.h"

#include "identity/HardwareIdentifiers.h"
#include "identity/SharedUDID.h"
#include "identity/ZUDAdsReachability.h"
#include "pavo/PavoLog.h"
#include "pavo/PavoSessionManager.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/DeviceIdentifiers.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ProcessInfo.h"

#include <initializer_list>
#include <utility>

namespace quillet {

namespace {

constexpr std::string_view kFirstSystemWithAdvertisingIdentifiers = "6.0";

using Member = std::pair<const char*, std::optional<Value>>;

// The members in their order, up to the first absent one.
Dictionary gathered(std::initializer_list<Member> members) {
    Dictionary object;
    for (const auto& [key, value] : members) {
        // For example, {a: 1, b: absent, c: 3} yields only a; c is lost although it has a value.
        if (!value) break;
        object.append(key, *value);
    }
    return object;
}

std::optional<Value> text(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return Value(*value);
}

std::string textOrNull(const Value* value) {
    // A missing key or a non-string value prints as "(null)".
    return value && value->isString() ? std::string(value->asString()) : "(null)";
}

bool laterSystem() {
    return PavoDeviceInfo::systemVersionIsAtLeast(DeviceFacts::systemVersion(),
                                                  kFirstSystemWithAdvertisingIdentifiers);
}

} // namespace

std::string PavoDeviceInfo::toPavoJsonEntity() {
    Dictionary root{
        {"sdk", Value(sdkVersion())}, {"app", Value(appVersion())}, {"device", Value(device())}};
    // Testing modes other than 1 and 2 give nullopt, so the key is left out.
    if (auto testing = testingMode()) root.append("testing", Value(std::move(*testing)));
    std::optional<Bytes> bytes = jsonSerializer_.serializeDictionaryError(Value(root), nullptr);
    // If serialization fails, an empty string is both stored and returned.
    jsonUTF8EncodedString_ = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    return jsonUTF8EncodedString_;
}

Dictionary PavoDeviceInfo::sdkVersion() const {
    auto& session = PavoSessionManager::sharedManager();
    std::optional<std::string> name = session.sdkName();
    // version comes first, so an absent SDK version leaves the sdk dictionary empty even though
    // name always has a value. A name "x" becomes "x-ios"; no name gives "ios".
    return gathered({{"version", text(session.sdkVersion())},
                     {"name", Value(name ? *name + "-" + "ios" : std::string("ios"))}});
}

Dictionary PavoDeviceInfo::appVersion() const {
    std::string version = Bundle::main().infoString("CFBundleVersion");
    // An empty bundle version counts as absent, which drops release_mode as well.
    return gathered(
        {{"app_version", version.empty() ? std::nullopt : std::optional(Value(version))},
         {"release_mode", Value(isReleaseMode() ? "true" : "false")}});
}

Dictionary PavoDeviceInfo::identities() const {
    // With no UDID the identities dictionary is empty; with no MAC address, shared_udid is dropped
    // too.
    return gathered({{"udid", text(getUdid())},
                     {"mac_address", text(getMacAddress())},
                     {"shared_udid", Value(PavoSharedUDID::value())}});
}

Dictionary PavoDeviceInfo::device() const {
    // On systems before the constant, these three keep their placeholder values, so they do not
    // cut the device dictionary short.
    std::optional<Value> advertising = Value(""), vendor = Value(""), limitTracking = Value("");
    if (laterSystem()) {
        Expected<DeviceIdentifiers> ids = DeviceIdentifiers::current();
        // If the identifiers cannot be read, all three become absent, and the device dictionary
        // ends just before identifier_for_advertising.
        advertising = ids ? std::optional(Value(ids->advertisingIdentifier)) : std::nullopt;
        vendor = ids ? std::optional(Value(ids->identifierForVendor)) : std::nullopt;
        // The value is inverted: tracking enabled gives "false".
        limitTracking =
            ids ? std::optional(Value(ids->advertisingTrackingEnabled ? "false" : "true"))
                : std::nullopt;
    }
    std::vector<std::string> languages = DeviceFacts::preferredLanguages();
    // Order matters here. An empty language list drops locale and everything after it, from
    // manufacturer on. No network drops connection_speed and the three identifier entries.
    return gathered({
        {"identities", Value(identities())},
        {"locale", languages.empty() ? std::nullopt : std::optional(Value(languages.front()))},
        {"manufacturer", Value("Apple")},
        {"model", Value(getModel())},
        {"os_version", Value(DeviceFacts::systemVersion())},
        {"connection_speed", text(getConnectionSpeed())},
        {"identifier_for_advertising", advertising},
        {"identifier_for_vendor", vendor},
        {"limit_ad_tracking", limitTracking},
    });
}

std::optional<Dictionary> PavoDeviceInfo::testingMode() const {
    // Mode 0, or any value outside the enum, gives no testing entry.
    switch (PavoSessionManager::sharedManager().testingMode()) {
    case PavoTestingModeWithAds:
        return Dictionary{{"response", Value("with_ads")}};
    case PavoTestingModeWithoutAds:
        return Dictionary{{"response", Value("without_ads")}};
    default:
        return std::nullopt;
    }
}

void PavoDeviceInfo::printEnvironmentInformationWithAppID(const std::string& appID) const {
    Dictionary sdk = sdkVersion();
    Dictionary app = appVersion();
    pavoLog("App ID: " + appID);
    // With no SDK version this prints, for example, "ios-(null)".
    pavoLog("SDK Version: " + textOrNull(sdk.find("name")) + "-" + textOrNull(sdk.find("version")));
    pavoLog("OS Version: " + DeviceFacts::systemVersion());
    pavoLog("App Version: " + textOrNull(app.find("app_version")) + " (" +
            (isReleaseMode() ? "1" : "0") + ")");
    pavoLog("UDID: " + getUdid().value_or("(null)"));
    if (laterSystem()) {
        Expected<DeviceIdentifiers> ids = DeviceIdentifiers::current();
        // The vendor line appears only when the identifiers were read; the advertising line always
        // appears, with "(null)" otherwise.
        if (ids) pavoLog("ID for Vendor (UUID): " + ids->identifierForVendor);
        pavoLog("ID for Advertising (UUID): " + (ids ? ids->advertisingIdentifier : "(null)"));
        // Unreadable identifiers count as tracking enabled, so the line reads "off".
        bool tracking = !ids || ids->advertisingTrackingEnabled;
        pavoLog(std::string("Limit Ad Tracking: ") + (tracking ? "off" : "on"));
    }
    pavoLog("MAC Address: " + getMacAddress().value_or("(null)"));
    pavoLog("Model: " + getModel());
    pavoLog("Connection: " + getConnectionSpeed().value_or("(null)"));
}

std::optional<std::string> PavoDeviceInfo::getMacAddress() {
    return PavoHardwareIdentifiers::getMacAddress();
}

std::optional<std::string> PavoDeviceInfo::getUdid() {
    return PavoHardwareIdentifiers::getUdid();
}

std::string PavoDeviceInfo::getModel() {
    return DeviceFacts::machine();
}

std::optional<std::string> PavoDeviceInfo::getConnectionSpeed() {
    auto monitor = ZUDAdsReachability::reachabilityForInternetConnection();
    // A missing monitor reads the same as no network.
    if (!monitor) return std::nullopt;
    // The notifier runs only for the span of one status read.
    monitor->startNotifier();
    NetworkStatus status = monitor->currentReachabilityStatus();
    monitor->stopNotifier();
    switch (status) {
    case ReachableViaWWAN:
        return "wwan";
    case ReachableViaWiFi:
        return "wifi";
    // NotReachable, and any status not listed, falls through to nullopt.
    case NotReachable:
        break;
    }
    return std::nullopt;
}

bool PavoDeviceInfo::isReleaseMode() {
    return !ProcessInfo::isBeingTraced();
}

bool PavoDeviceInfo::systemVersionIsAtLeast(std::string_view version, std::string_view minimum) {
    // Runs of digits compare by their numbers, everything else character by character; a text
    // that ends first is the earlier one.
    std::size_t i = 0, j = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < version.size() && j < minimum.size()) {
        // Two digit runs compare as numbers. "10.0" against "6.0" takes "10" and "6"; the lengths
        // are 2 and 1, so the answer is true.
        if (isDigit(version[i]) && isDigit(minimum[j])) {
            std::size_t a = i, b = j;
            while (i < version.size() && isDigit(version[i]))
                ++i;
            while (j < minimum.size() && isDigit(minimum[j]))
                ++j;
            std::string_view x = version.substr(a, i - a), y = minimum.substr(b, j - b);
            // Leading zeros are stripped so that "06" equals "6"; one digit always stays, so "00"
            // becomes "0".
            while (x.size() > 1 && x.front() == '0')
                x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0')
                y.remove_prefix(1);
            // Once zeros are stripped, the longer run is the larger number, and runs of equal
            // length compare correctly as text.
            if (x.size() != y.size()) return x.size() > y.size();
            if (x != y) return x > y;
            continue;
        }
        // Non-digits, and a digit against a non-digit, compare by character code.
        if (version[i] != minimum[j]) return version[i] > minimum[j];
        ++i;
        ++j;
    }
    // Whatever is left decides. "6" against "6.0" ends with 0 left against 2, so false; equal
    // texts leave 0 against 0, so true; "6.0.1" against "6.0" gives true.
    return version.size() - i >= minimum.size() - j;
}

} // namespace quillet
