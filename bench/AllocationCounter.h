#pragma once

#include <atomic>
#include <cstddef>

namespace quillet::bench {

// Counts heap allocations made by the whole program (the counting operator new is defined in
// AllocationCounter.cpp, linked into each benchmark that uses it).
std::size_t allocationCount();

} // namespace quillet::bench
