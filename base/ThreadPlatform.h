#pragma once
// The few thread calls the thread toolkit needs from the platform: start with a
// stack size, join, per-thread priority, yield. Implemented in ThreadPlatform_posix.cpp.

#include <cstddef>
#include <cstdint>

namespace platform {

struct ThreadHandle {
    std::uintptr_t value = 0;
};

// Runs entry(arg) on a new thread; stackSize 0 takes the default. False when no thread could be made.
bool StartThread(ThreadHandle& handle, void (*entry)(void*), void* arg, std::size_t stackSize);
void JoinThread(ThreadHandle handle);
// Niceness of the calling thread (-20 .. 19); best effort.
void SetCurrentThreadNice(int nice);
void YieldThread();

}  // namespace platform
