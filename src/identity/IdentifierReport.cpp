/*
 * Writes one line per identifier to the given stream, calling each client's routine in a fixed
 * order and printing "(none)" for an absent value. The Pavo address is read with standard output
 * redirected, so its diagnostics cannot mix into a report that is itself written to standard
 * output.
 */
#include "identity/IdentifierReport.h"

#include "identity/HardwareIdentifiers.h"
#include "identity/SharedUDID.h"

#include <iostream>
#include <optional>
#include <string>

namespace quillet {

namespace {
void line(std::ostream& out, const char* name, const std::optional<std::string>& value) {
    out << name << ": " << value.value_or("(none)") << '\n';
}

// The ad client's routine writes its diagnostics to standard output, which the report keeps for
// the identifiers: they go to standard error instead.
std::optional<std::string> pavoMacAddress() {
    // rdbuf swaps in standard error's buffer and returns the old one; the old buffer must be put
    // back, or later standard output would go to standard error.
    std::streambuf* previous = std::cout.rdbuf(std::cerr.rdbuf());
    std::optional<std::string> address = PavoHardwareIdentifiers::getMacAddress();
    std::cout.rdbuf(previous);
    return address;
}
} // namespace

int printIdentifierReport(std::ostream& out) {
    line(out, "getMACAddress", JovexHardwareIdentifiers::getMACAddress());
    line(out, "getMACID", JovexHardwareIdentifiers::getMACID());
    line(out, "getSHA1MacAddress", JovexHardwareIdentifiers::getSHA1MacAddress());
    line(out, "getMacAddress", pavoMacAddress());
    // Eighteen bytes hold a whole address and its terminator.
    char buffer[18];
    line(out, "getMacAddressAR", std::string(getMacAddressAR(buffer, sizeof buffer, "en0")));
    line(out, "hashedMAC", hashedMAC());
    line(out, "ARODIN1", ARODIN1());
    line(out, "getAdvertisingIdentifier", JovexHardwareIdentifiers::getAdvertisingIdentifier());
    line(out, "isAdvertisingTrackingEnabled",
         JovexHardwareIdentifiers::isAdvertisingTrackingEnabled());
    line(out, "getUdid", PavoHardwareIdentifiers::getUdid());
    // The lookup fills error, so the next lines print its code.
    Error error;
    line(out, "SharedUDID", JXCSharedUDID::valueWithError(&error));
    line(out, "SharedUDID error code", std::to_string(error.code));
    line(out, "getSharedUDIDSlotCount", std::to_string(JXCSharedUDID::getSharedUDIDSlotCount()));
    out.flush();
    // The stream's state after the flush reflects every write above.
    return out ? 0 : 1;
}

} // namespace quillet
