#pragma once
// Counts the heap allocations of a bench program: linking kalvora_heapcount
// replaces the global operator new of the program with one that counts.

#include <cstdint>

namespace testsupport {

// Allocations through operator new since the program started.
std::uint64_t HeapAllocations();
// Those of the calling thread only (a bench with a server thread beside it).
std::uint64_t HeapAllocationsOnThisThread();

}  // namespace testsupport
