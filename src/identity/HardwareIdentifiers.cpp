/*
 * Reads the six hardware-address bytes of the primary interface and the device's advertising and
 * unique identifiers, then formats them in each client's form. readMacBytes is shared by the
 * Jovex, Pavo and ODIN-1 routines, which differ only in where fail sends their failures.
 * getMacAddressAR reads the address separately, from the list of interface addresses, and
 * hashedMAC builds on it. The Jovex forms build on one another: getMACID and getSHA1MacAddress
 * both start from getMACAddress.
 */
#include "identity/HardwareIdentifiers.h"

#include "platform/crypto/Digest.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/DeviceIdentifiers.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

namespace quillet {

namespace {

using MacBytes = std::array<std::uint8_t, 6>;

// Where the routing-table reading reports its failures.
enum class Diagnostics { DeveloperLog, StandardOutput, None };

// The same texts go to the developer log and to standard output.
constexpr const char* kNoInterface = "Error: if_nametoindex error\n";
constexpr const char* kSizeQueryFailed = "Error: sysctl, take 1\n";
constexpr const char* kNoMemory = "Could not allocate memory. error!\n";
constexpr const char* kListQueryFailed = "Error: sysctl, take 2";

// It returns nullopt_t so that a caller of any optional type can return its result directly; None
// writes nothing.
std::nullopt_t fail(Diagnostics diagnostics, const char* text) {
    switch (diagnostics) {
    case Diagnostics::DeveloperLog:
        logMessage(text);
        break;
    case Diagnostics::StandardOutput:
        std::cout << text << std::flush;
        break;
    case Diagnostics::None:
        break;
    }
    return std::nullopt;
}

// The six address bytes of "en0", read through the interface-list query.
std::optional<MacBytes> readMacBytes(Diagnostics diagnostics) {
    // An index of 0 means there is no interface of that name.
    unsigned index = DeviceFacts::interfaceIndex(DeviceFacts::kPrimaryInterfaceName);
    if (index == 0) return fail(diagnostics, kNoInterface);
    std::size_t size = 0;
    // The first call, with no buffer, only sets size to the number of bytes the list needs; the
    // second call fills a buffer of that size.
    if (!DeviceFacts::interfaceList(index, nullptr, size))
        return fail(diagnostics, kSizeQueryFailed);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) return fail(diagnostics, kNoMemory);
    if (!DeviceFacts::interfaceList(index, buffer.get(), size))
        return fail(diagnostics, kListQueryFailed);
    LinkLevelAddress link;
    // The link-level address record starts right after the message header in the list.
    std::memcpy(&link, buffer.get() + sizeof(InterfaceMessageHeader), sizeof link);
    MacBytes bytes{};
    // Only the first six bytes at the record's address are kept, the length of an Ethernet
    // address.
    std::memcpy(bytes.data(), linkLevelAddressBytes(&link), bytes.size());
    return bytes;
}

std::string upperColonText(const MacBytes& b) {
    // Six two-digit pairs and five colons make 17 characters, plus the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    return text;
}

std::string lowerCased(std::string text) {
    // Each char passes through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::optional<std::string> JovexHardwareIdentifiers::getMACAddress() {
    auto bytes = readMacBytes(Diagnostics::DeveloperLog);
    if (!bytes) return std::nullopt;
    return lowerCased(upperColonText(*bytes));
}

std::optional<std::string> JovexHardwareIdentifiers::getMACID() {
    auto address = getMACAddress();
    if (!address) return std::nullopt;
    // std::erase removes every colon, so the 17 characters become 12.
    std::erase(*address, ':');
    return address;
}

std::string JovexHardwareIdentifiers::getSHA1MacAddress() {
    // getMACAddress is lower-case, so upper-casing it again digests the same text as the Pavo
    // form, such as "00:1A:2B:3C:4D:5E"; an unreadable address digests the empty text.
    return Digest::sha1Hex(upperCased(getMACAddress().value_or("")));
}

std::optional<std::string> JovexHardwareIdentifiers::getAdvertisingIdentifier() {
    auto identifiers = DeviceIdentifiers::current();
    if (!identifiers) return std::nullopt;
    return identifiers->advertisingIdentifier;
}

std::optional<std::string> JovexHardwareIdentifiers::isAdvertisingTrackingEnabled() {
    auto identifiers = DeviceIdentifiers::current();
    if (!identifiers) return std::nullopt;
    // The flag is read only when the identifiers themselves are available.
    return identifiers->advertisingTrackingEnabled ? "true" : "false";
}

std::optional<std::string> JovexHardwareIdentifiers::getUniqueIdentifier() {
    return std::nullopt;
}

std::optional<std::string> PavoHardwareIdentifiers::getMacAddress() {
    auto bytes = readMacBytes(Diagnostics::StandardOutput);
    if (!bytes) return std::nullopt;
    return upperColonText(*bytes);
}

std::optional<std::string> PavoHardwareIdentifiers::getUdid() {
    auto identifiers = DeviceIdentifiers::current();
    if (!identifiers) return std::nullopt;
    return identifiers->uniqueIdentifier;
}

char* getMacAddressAR(char* buffer, std::size_t size, const char* interfaceName) {
    // A zero size writes nothing, not even the terminator.
    if (size == 0) return buffer;
    buffer[0] = '\0';
    auto addresses = DeviceFacts::interfaceAddresses();
    if (!addresses) return buffer;
    for (const auto& entry : *addresses) {
        if (entry.family != DeviceFacts::kLinkLevelFamily ||
            entry.linkType != DeviceFacts::kEthernetLinkType || entry.name != interfaceName)
            continue;
        // The last matching entry is the result.
        std::size_t length = 0;
        // Each matching entry starts the text again, so an earlier match is overwritten.
        buffer[0] = '\0';
        for (std::size_t i = 0; i < entry.address.size(); ++i) {
            std::size_t needed = (i == 0 ? 2 : 3);
            // needed counts a pair and its colon, and >= keeps one byte for the terminator. With
            // size 18 all six bytes fit (17 characters); with size 17 the sixth pair is left out,
            // which gives 14 characters.
            if (length + needed >= size) break;
            length += static_cast<std::size_t>(std::snprintf(
                buffer + length, size - length, i == 0 ? "%02X" : ":%02X", entry.address[i]));
        }
    }
    return buffer;
}

std::string hashedMAC() {
    char buffer[18];
    // The 18-byte buffer holds a whole address; the digest text is upper-cased before it is
    // returned.
    std::string text = upperCased(getMacAddressAR(buffer, sizeof buffer, "en0"));
    return upperCased(Digest::md5Hex(text));
}

std::optional<std::string> ARODIN1() {
    auto bytes = readMacBytes(Diagnostics::None);
    if (!bytes) return std::nullopt;
    // The digest is taken over the six raw bytes, not over any text form, so it differs from
    // getSHA1MacAddress.
    Bytes digest = Digest::compute(Digest::Algorithm::SHA1, bytes->data(), bytes->size());
    std::string text;
    text.reserve(40);
    char pair[3];
    for (std::uint8_t b : digest) {
        // pair holds two digits and the terminator; the 20 digest bytes make the 40 digits
        // reserved above.
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return lowerCased(text);
}

} // namespace quillet
