#pragma once

#include <string>

namespace quillet {

// Random (version 4) UUIDs. Safe from any thread.
class UUID {
public:
    // A new UUID in canonical text form: 36 characters, upper-case hexadecimal digits in groups
    // of 8-4-4-4-12 separated by "-".
    static std::string createString();
};

} // namespace quillet
