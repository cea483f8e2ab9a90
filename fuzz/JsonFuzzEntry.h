#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet::fuzz {

// Deserializes `data` under several scanner settings and round-trips every value it yields
// through the serializer; aborts when an invariant breaks (a value the serializer refuses, a
// text it writes that does not read back to an equivalent value). Always returns 0.
int fuzzJSON(const std::uint8_t* data, std::size_t size);

} // namespace quillet::fuzz
