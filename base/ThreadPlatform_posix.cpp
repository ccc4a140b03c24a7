#include "base/ThreadPlatform.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace platform {

namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

struct Start {
    void (*entry)(void*);
    void* arg;
};

void* Trampoline(void* p) {
    const Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    start.entry(start.arg);
    return nullptr;
}

}  // namespace

bool StartThread(ThreadHandle& handle, void (*entry)(void*), void* arg, std::size_t stackSize) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize)
        pthread_attr_setstacksize(&attr, std::max<std::size_t>(stackSize, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
    auto* start = new Start{entry, arg};
    pthread_t thread{};
    const int rc = pthread_create(&thread, &attr, &Trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return false;
    }
    handle.value = 0;
    std::memcpy(&handle.value, &thread, sizeof thread);
    return true;
}

void JoinThread(ThreadHandle handle) {
    pthread_t thread{};
    std::memcpy(&thread, &handle.value, sizeof thread);
    pthread_join(thread, nullptr);
}

void SetCurrentThreadNice(int nice) { setpriority(PRIO_PROCESS, 0, nice); }  // per thread on Linux

void YieldThread() { sched_yield(); }

}  // namespace platform
