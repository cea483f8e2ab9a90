#pragma once

#include <ostream>

namespace quillet {

// Prints the device identifiers as the clients see them, one "name: value" line each:
// the hardware-address forms, the advertising and unique identifiers, then the SharedUDID
// value, its error code and the slot count. An absent value prints as "(none)". Uses the
// configured device home, standard defaults and device facts; diagnostics of the routines go to
// standard error, never into the report. Answers 0 when everything was written, 1 when the
// stream failed.
int printIdentifierReport(std::ostream& out);

} // namespace quillet
