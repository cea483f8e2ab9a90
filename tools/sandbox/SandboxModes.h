#pragma once

#include "sandbox/PavoServer.h"
#include "sandbox/SandboxServer.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillet::sandbox {

// A mode name or value the sandbox does not know; the message is one line naming it.
class SandboxModeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the three sandbox servers answer, chosen by name, as a tester does on the command line
// (`--sandbox-mode NAME=VALUE`) or in a JSON file (`--sandbox-config FILE`):
//
//   jovex.answer, ar.answer   success | server-error | time-out | drop
//   jovex.delay, ar.delay     seconds a time-out answer keeps silent (default 120)
//   pavo.session              a status (200-599, not 3xx) | slow | drop          (default 200)
//   pavo.install              the same; the client takes 200, 202 and 204        (default 200)
//   pavo.fetch                picture | html | no-clicks | no-market-id | not-json | slow |
//                             drop | a status                               (default picture)
//   pavo.product              the item identifier or name of the product every ad shows, or
//                             rotate (the products in turn, the default)
//   pavo.profile              record | refuse (a request whose device profile does not match
//                             is answered 500)                               (default record)
//   pavo.delay                seconds a slow answer waits (default 8)
//
// Unset modes keep their defaults: every server answers with success.
struct SandboxModes {
    SandboxAnswer jovexAnswer = SandboxAnswer::Success;
    Duration jovexDelay = std::chrono::seconds(120);
    SandboxAnswer arAnswer = SandboxAnswer::Success;
    Duration arDelay = std::chrono::seconds(120);
    PavoModes pavo;

    // Sets one mode; throws SandboxModeError for an unknown name or a bad value.
    void set(std::string_view name, std::string_view value);
    // Sets the modes of a JSON object of names and values (text, or numbers for statuses and
    // delays): {"pavo.install": 201, "jovex.answer": "drop"}. Throws SandboxModeError.
    void setFromJSON(std::string_view text);
    // Reads such a JSON file. Throws SandboxModeError naming the file.
    void setFromFile(const std::string& path);
};

} // namespace quillet::sandbox
