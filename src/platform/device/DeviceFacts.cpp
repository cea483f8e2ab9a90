/*
 * Answers device questions (model, machine, system, locale, languages) and presents the network
 * interfaces. Entries in the device home's facts file take precedence, and the host system and
 * environment serve as fallbacks. Interfaces come from the host on every query. The interface that
 * plays the primary is renamed "en0" and, when a MAC address is configured, given that address;
 * without such an interface, an extra "en0" is added. The configuration is set as a whole and read
 * as a copy under one mutex, and the interfaces are encoded into link-level records or address
 * lists.
 */
#include "platform/device/DeviceFacts.h"

#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/utsname.h>

namespace quillet {

namespace {

// Never destroyed: background reports may read the configuration while the process exits.
std::mutex& configurationMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

// Read and written only under configurationMutex, through configure and configuration.
DeviceConfiguration& storedConfiguration() {
    static auto* configuration = new DeviceConfiguration();
    return *configuration;
}

// One interface as presented: flags carry only the IFF_UP and IFF_LOOPBACK bits.
struct DeviceInterface {
    unsigned index = 0;
    std::string name;
    Bytes address;
    int linkType = DeviceFacts::kOtherLinkType;
    std::uint32_t flags = 0;
};

// Only Ethernet and loopback hardware are told apart; anything else is "other".
int linkTypeFor(unsigned short hardwareType) {
    switch (hardwareType) {
    case ARPHRD_ETHER:
        return DeviceFacts::kEthernetLinkType;
    case ARPHRD_LOOPBACK:
        return DeviceFacts::kLoopbackLinkType;
    default:
        return DeviceFacts::kOtherLinkType;
    }
}

// The host's interfaces as the device presents them.
std::vector<DeviceInterface> deviceInterfaces() {
    // One copy of the configuration serves the whole pass, so a concurrent configure cannot mix
    // two configurations into one list.
    DeviceConfiguration configuration = DeviceFacts::configuration();
    auto host = NetworkInterfaces::systemInterfaces();
    auto primary = NetworkInterfaces::primaryInterface(host, NetworkInterfaces::routeTable(),
                                                       configuration.macInterface);
    std::vector<DeviceInterface> list;
    bool primaryFound = false;
    // The highest host index is tracked so that an added "en0" gets an index no host interface
    // uses.
    unsigned highestIndex = 0;
    for (const auto& interface : host) {
        highestIndex = std::max(highestIndex, interface.index);
        bool isPrimary = primary && interface.name == *primary;
        // The name "en0" belongs to the primary interface alone.
        if (!isPrimary && interface.name == DeviceFacts::kPrimaryInterfaceName) continue;
        DeviceInterface device;
        device.index = interface.index;
        // The primary takes the name "en0" whatever its host name is.
        device.name = isPrimary ? DeviceFacts::kPrimaryInterfaceName : interface.name;
        device.address = interface.address;
        device.linkType = linkTypeFor(interface.hardwareType);
        device.flags = (interface.up ? unsigned{IFF_UP} : 0u) |
                       (interface.loopback ? unsigned{IFF_LOOPBACK} : 0u);
        // A configured MAC address replaces the primary's own address and makes its link type
        // Ethernet.
        if (isPrimary && configuration.macAddress) {
            device.address.assign(configuration.macAddress->begin(),
                                  configuration.macAddress->end());
            device.linkType = DeviceFacts::kEthernetLinkType;
        }
        primaryFound = primaryFound || isPrimary;
        list.push_back(std::move(device));
    }
    // For example, host interfaces lo (1) and eth0 (2), no primary and a configured MAC give an
    // extra "en0" with index 3; with no host interfaces it gets index 1.
    if (!primaryFound && configuration.macAddress) {
        DeviceInterface device;
        device.index = highestIndex + 1;
        device.name = DeviceFacts::kPrimaryInterfaceName;
        device.address.assign(configuration.macAddress->begin(), configuration.macAddress->end());
        device.linkType = DeviceFacts::kEthernetLinkType;
        device.flags = IFF_UP;
        list.push_back(std::move(device));
    }
    return list;
}

// Only trailing whitespace goes: "Box \n" gives "Box", and an all-whitespace text gives "".
std::string trimmed(std::string text) {
    auto end = text.find_last_not_of(" \t\r\n");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// A text entry of the device home's facts file; nullopt when the file, the entry or its text is
// missing.
std::optional<std::string> fact(std::string_view key) {
    // The facts file is read again on every call; nothing is cached.
    Expected<Value> facts = PropertyList::readFile(DeviceFacts::factsFilePath());
    const Value* value = facts ? facts->find(key) : nullptr;
    if (!value || !value->isString() || value->asString().empty()) return std::nullopt;
    return std::string(value->asString());
}

std::string environmentLocale() {
    // LC_ALL wins over LC_MESSAGES, which wins over LANG; set but empty variables are skipped.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

} // namespace

std::string DeviceFacts::factsFilePath() {
    return FileManager::joinPath(DeviceHome::current().root(), "DeviceFacts.plist");
}

void DeviceFacts::configure(DeviceConfiguration configuration) {
    std::lock_guard lock(configurationMutex());
    storedConfiguration() = std::move(configuration);
}

DeviceConfiguration DeviceFacts::configuration() {
    std::lock_guard lock(configurationMutex());
    return storedConfiguration();
}

// Exactly six two-digit hex pairs with colons between them, in either case: "0A:1b:2c:3d:4e:5f"
// gives 0x0A first (0*16+10), and any other length or separator gives nullopt.
std::optional<std::array<std::uint8_t, 6>> DeviceFacts::parseMacAddress(std::string_view text) {
    if (text.size() != 17) return std::nullopt;
    std::array<std::uint8_t, 6> bytes{};
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < 6; ++i) {
        int high = digit(text[i * 3]), low = digit(text[i * 3 + 1]);
        if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':')) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

// 0 means no interface has the name, for example "en0" when there is no primary and no configured
// MAC.
unsigned DeviceFacts::interfaceIndex(std::string_view name) {
    for (const auto& interface : deviceInterfaces())
        if (interface.name == name) return interface.index;
    return 0;
}

// Works in two phases: with a null buffer it only reports the size needed, and otherwise it fills
// a header followed by one link-level record. It returns false for an unknown index, a buffer that
// is too small, or a name and address that do not fit the record's data.
bool DeviceFacts::interfaceList(unsigned index, void* buffer, std::size_t& size) {
    for (const auto& interface : deviceInterfaces()) {
        if (interface.index != index) continue;
        LinkLevelAddress link{};
        // Names are cut to IFNAMSIZ bytes before the fit check.
        std::size_t nameLength = std::min<std::size_t>(interface.name.size(), IFNAMSIZ);
        std::size_t addressLength = interface.address.size();
        // This check comes before the size query, so an interface that does not fit fails in both
        // phases.
        if (nameLength + addressLength > sizeof link.data) return false;
        constexpr std::size_t needed = sizeof(InterfaceMessageHeader) + sizeof(LinkLevelAddress);
        if (!buffer) {
            size = needed;
            return true;
        }
        if (size < needed) return false;
        link.length = sizeof link;
        link.family = kLinkLevelFamily;
        link.index = static_cast<std::uint16_t>(interface.index);
        link.type = static_cast<std::uint8_t>(interface.linkType);
        link.nameLength = static_cast<std::uint8_t>(nameLength);
        link.addressLength = static_cast<std::uint8_t>(addressLength);
        std::memcpy(link.data, interface.name.data(), nameLength);
        std::memcpy(link.data + nameLength, interface.address.data(), addressLength);
        // The header's length covers the whole record: header plus link-level address.
        InterfaceMessageHeader header{static_cast<std::uint16_t>(needed),
                                      static_cast<std::uint16_t>(interface.index), interface.flags};
        std::memcpy(buffer, &header, sizeof header);
        std::memcpy(static_cast<char*>(buffer) + sizeof header, &link, sizeof link);
        size = needed;
        return true;
    }
    return false;
}

std::optional<std::vector<InterfaceAddress>> DeviceFacts::interfaceAddresses() {
    auto interfaces = deviceInterfaces();
    // Without any interface the answer is nullopt, never an empty list.
    if (interfaces.empty()) return std::nullopt;
    std::vector<InterfaceAddress> list;
    for (const auto& interface : interfaces)
        list.push_back({interface.name, kLinkLevelFamily, interface.linkType, interface.address});
    return list;
}

std::string DeviceFacts::model() {
    if (auto model = fact("model")) return *model;
    // The DMI product name is the fallback when the facts file has no model; "Linux" is used when
    // both are empty.
    std::string product =
        trimmed(FileManager::readFile("/sys/devices/virtual/dmi/id/product_name").value_or(""));
    return product.empty() ? "Linux" : product;
}

std::string DeviceFacts::machine() {
    if (auto machine = fact("machine")) return *machine;
    utsname names{};
    // If uname fails, the answer is "unknown".
    return uname(&names) == 0 ? names.machine : "unknown";
}

// Unlike the other facts, the system name has no facts-file entry.
std::string DeviceFacts::systemName() {
    utsname names{};
    return uname(&names) == 0 ? names.sysname : "Linux";
}

std::string DeviceFacts::systemVersion() {
    if (auto version = fact("systemVersion")) return *version;
    utsname names{};
    if (uname(&names) != 0) return "0";
    std::string release = names.release;
    // Only the leading digits and dots are kept, without trailing dots: "6.5.0-27-generic" gives
    // "6.5.0", and a release with none gives "0".
    std::size_t end = release.find_first_not_of("0123456789.");
    std::string version = release.substr(0, end);
    while (!version.empty() && version.back() == '.')
        version.pop_back();
    return version.empty() ? "0" : version;
}

std::string DeviceFacts::localeIdentifier() {
    if (auto locale = fact("locale")) return *locale;
    std::string locale = environmentLocale();
    // The codeset and modifier are cut off, so "de_AT.UTF-8@euro" gives "de_AT"; an empty locale,
    // "C" or "POSIX" falls back to "en_US".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
    return locale;
}

std::string DeviceFacts::languageCode() {
    std::string locale = localeIdentifier();
    // The part before the first underscore: "en_GB" gives "en", and a locale without one is
    // returned whole.
    return locale.substr(0, locale.find('_'));
}

std::string DeviceFacts::countryCode() {
    std::string locale = localeIdentifier();
    auto underscore = locale.find('_');
    // The part after the first underscore, or "" when there is none.
    return underscore == std::string::npos ? "" : locale.substr(underscore + 1);
}

std::vector<std::string> DeviceFacts::preferredLanguages() {
    std::vector<std::string> languages;
    // A locale in the facts file makes its language the only preference and ignores LANGUAGE.
    if (fact("locale")) return {languageCode()};
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest = list;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            std::string_view language = rest.substr(0, colon);
            // Empty entries are skipped: "de:fr::en" gives de, fr, en.
            if (!language.empty()) languages.emplace_back(language);
            rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
        }
    }
    // An empty or unset LANGUAGE falls back to the locale's language.
    if (languages.empty()) languages.push_back(languageCode());
    return languages;
}

} // namespace quillet
