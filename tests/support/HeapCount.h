#pragma once
// Counts the heap allocations of a bench program: linking kalvora_heapcount
// replaces the global operator new of the program with one that counts.

#include <cstdint>

namespace testsupport {

// Allocations through operator new since the program started.
std::uint64_t HeapAllocations();
// Those of the calling thread only (a reading path's, apart from a writer thread's).
std::uint64_t ThreadHeapAllocations();

}  // namespace testsupport
