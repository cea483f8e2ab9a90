#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quillet {

// The device identifiers the tracking clients send, derived from the hardware address of the
// device's primary interface "en0" and from the device's advertising and unique identifiers.
// Each client has its own forms (letter case, separators, digest) and its own diagnostics, so
// each has its own routines. All are reentrant and safe from any thread.

// The Jovex client's forms. Diagnostics go to the developer log.
class JovexHardwareIdentifiers {
public:
    // "00:1a:2b:3c:4d:5e"; absent when the address cannot be read.
    static std::optional<std::string> getMACAddress();
    // "001a2b3c4d5e"; absent with getMACAddress.
    static std::optional<std::string> getMACID();
    // SHA-1 of the upper-case getMACAddress text (of the empty text when it is absent), as 40
    // lower-case hexadecimal digits.
    static std::string getSHA1MacAddress();
    // The advertising identifier's UUID text; absent when the device has none.
    static std::optional<std::string> getAdvertisingIdentifier();
    // "true" or "false"; absent when the device has no advertising identifier.
    static std::optional<std::string> isAdvertisingTrackingEnabled();
    // Always absent: the client does not use the device's unique identifier.
    static std::optional<std::string> getUniqueIdentifier();
};

// The Pavo client's forms. Diagnostics go to standard output.
class PavoHardwareIdentifiers {
public:
    // "00:1A:2B:3C:4D:5E"; absent when the address cannot be read.
    static std::optional<std::string> getMacAddress();
    // The device's unique identifier; absent when the device has none.
    static std::optional<std::string> getUdid();
};

// The AR tracker's forms; they write no diagnostics.
// Fills `buffer` (of `size` bytes, 18 for a whole address) with the upper-case colon text of
// the named interface's Ethernet address, the empty text when there is none, and returns it.
// Never writes more than `size` bytes: bytes that do not fit whole are left out.
char* getMacAddressAR(char* buffer, std::size_t size, const char* interfaceName);
// MD5 of the getMacAddressAR text of "en0", as 32 upper-case hexadecimal digits.
std::string hashedMAC();
// ODIN-1: SHA-1 of the six address bytes of "en0", as 40 lower-case hexadecimal digits;
// absent when the address cannot be read.
std::optional<std::string> ARODIN1();

} // namespace quillet
