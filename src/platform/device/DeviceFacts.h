#pragma once

#include "platform/foundation/Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// How the device (the shell) sets up its network identity.
struct DeviceConfiguration {
    // A fixed hardware address for the primary interface ("--mac").
    std::optional<std::array<std::uint8_t, 6>> macAddress;
    // The host interface that serves as the primary one ("--mac-interface"); empty to pick it
    // from the routing table.
    std::string macInterface;
};

// Answer of the interface-list query for one interface: this header, then a LinkLevelAddress.
struct InterfaceMessageHeader {
    std::uint16_t messageLength; // header and link-level address together
    std::uint16_t index;
    std::uint32_t flags; // IFF_* of the host interface
};

// A link-level socket address: `data` holds the interface name (nameLength bytes, no
// terminator) and then the hardware address (addressLength bytes).
struct LinkLevelAddress {
    std::uint8_t length;
    std::uint8_t family; // DeviceFacts::kLinkLevelFamily
    std::uint16_t index;
    std::uint8_t type; // DeviceFacts::kEthernetLinkType, ...
    std::uint8_t nameLength;
    std::uint8_t addressLength;
    std::uint8_t selectorLength;
    char data[46];
};

inline const std::uint8_t* linkLevelAddressBytes(const LinkLevelAddress* address) {
    return reinterpret_cast<const std::uint8_t*>(address->data) + address->nameLength;
}

// An entry of the device's interface address list.
struct InterfaceAddress {
    std::string name;
    int family = 0;   // DeviceFacts::kLinkLevelFamily for link-level entries
    int linkType = 0; // DeviceFacts::kEthernetLinkType, kLoopbackLinkType or kOtherLinkType
    Bytes address;
};

// What the device tells apps about its hardware, system and network interfaces. The device's
// hardware and system are the Linux host's unless the device home's facts file
// ("<home>/DeviceFacts.plist", a dictionary whose text entries "machine", "model",
// "systemVersion" and "locale" are each optional) describes another device. The device's
// primary network interface is presented under the name "en0": the host interface chosen by
// the configuration or the default route (see NetworkInterfaces::primaryInterface), carrying
// the configured fixed address when there is one. With a fixed address and no host interface
// to carry it, "en0" still exists. Host state is read again on every call; all functions are
// safe from any thread.
class DeviceFacts {
public:
    static constexpr const char* kPrimaryInterfaceName = "en0";
    static constexpr int kLinkLevelFamily = 18;
    static constexpr int kEthernetLinkType = 6;
    static constexpr int kLoopbackLinkType = 24;
    static constexpr int kOtherLinkType = 1;

    // The facts file of the configured device home.
    static std::string factsFilePath();

    static void configure(DeviceConfiguration configuration);
    static DeviceConfiguration configuration();
    // "00:1a:2b:3c:4d:5e" (either case) into bytes; nullopt unless six colon-separated pairs.
    static std::optional<std::array<std::uint8_t, 6>> parseMacAddress(std::string_view text);

    // The index of the interface with this device name; 0 when there is none.
    static unsigned interfaceIndex(std::string_view name);
    // The link-level record of the interface with this index (an InterfaceMessageHeader and
    // its LinkLevelAddress). With a null buffer, stores the size needed in `size`. With a
    // buffer, fills it when `size` is large enough and stores the size used. False when there
    // is no such interface or the buffer is too small.
    static bool interfaceList(unsigned index, void* buffer, std::size_t& size);
    // The link-level entries of every interface, under their device names; nullopt when the
    // host's list cannot be read.
    static std::optional<std::vector<InterfaceAddress>> interfaceAddresses();

    // The kind of device ("hw.model"-like): the facts file's "model", else the host's DMI
    // product name, else "Linux".
    static std::string model();
    // The hardware identifier ("hw.machine"): the facts file's "machine", else the host's
    // machine name, e.g. "x86_64".
    static std::string machine();
    static std::string systemName();
    // The facts file's "systemVersion", else the leading dotted number of the kernel release,
    // e.g. "6.8.0".
    static std::string systemVersion();
    // The facts file's "locale", else the locale identifier from LC_ALL, LC_MESSAGES or LANG
    // ("de_CH.UTF-8" gives "de_CH"); "en_US" for the C or POSIX locale or when none is set.
    static std::string localeIdentifier();
    static std::string languageCode();
    // Empty when the locale names no region.
    static std::string countryCode();
    // The language of the facts file's locale when it names one; otherwise LANGUAGE ("de:fr")
    // when set, else the locale's language code.
    static std::vector<std::string> preferredLanguages();
};

} // namespace quillet
