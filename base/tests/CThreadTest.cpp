#include "base/CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

TEST(CEvent, NamesAreUniqueAndPrefixed) {
    CEvent a, b, c("Notify");
    EXPECT_EQ(a.Name().rfind("_WCEvent", 0), 0u);
    EXPECT_EQ(a.Name().size(), 8u + 8u);
    EXPECT_NE(a.Name(), b.Name());
    EXPECT_EQ(c.Name().rfind("Notify", 0), 0u);
    EXPECT_EQ(c.Name().size(), 6u + 8u);
}

TEST(CEvent, AutoAndManualReset) {
    CEvent autoEv(nullptr, false, true);
    EXPECT_EQ(autoEv.Wait(0), CEvent::kWaitObject0);
    EXPECT_EQ(autoEv.Wait(10), CEvent::kWaitTimeout);  // consumed
    autoEv.Set();
    autoEv.Reset();  // no effect on an auto-reset event
    EXPECT_EQ(autoEv.Wait(0), CEvent::kWaitObject0);

    CEvent manual(nullptr, true, false);
    EXPECT_EQ(manual.Wait(10), CEvent::kWaitTimeout);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), CEvent::kWaitObject0);
    EXPECT_EQ(manual.Wait(0), CEvent::kWaitObject0);  // stays set
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), CEvent::kWaitTimeout);

    CEvent wake;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wake.Set();
    });
    EXPECT_EQ(wake.Wait(), CEvent::kWaitObject0);
    t.join();
}

TEST(CMutex, IsRecursiveAndTryLockSeesOtherThreads) {
    CMutex m;
    m.Lock();
    EXPECT_TRUE(m.TryLock());  // same thread again
    bool other = true;
    std::thread t([&] { other = m.TryLock(); });
    t.join();
    EXPECT_FALSE(other);
    m.Unlock();
    m.Unlock();
    std::thread t2([&] {
        other = m.TryLock();
        if (other)
            m.Unlock();
    });
    t2.join();
    EXPECT_TRUE(other);
}

class Counter : public CThread {
public:
    ~Counter() override { Stop(); }
    std::atomic<int> runs{0};
    int stopAfter = -1;
    CEvent wake;

protected:
    bool Run() override {
        wake.Wait(5);
        return ++runs != stopAfter;
    }
};

TEST(CThread, StartStopAndRunReturningFalse) {
    Counter c;
    ASSERT_TRUE(c.Start(3, 0, true));
    EXPECT_TRUE(c.IsRunning());  // wait-for-start: running when Start returns
    EXPECT_FALSE(c.Start(3, 0, true));  // already running: refused
    while (c.runs < 3)
        std::this_thread::yield();
    c.Stop();
    EXPECT_FALSE(c.IsRunning());
    const int after = c.runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(c.runs, after);

    Counter once;
    once.stopAfter = 2;
    ASSERT_TRUE(once.Start(0, 1 << 18, false));
    while (once.IsRunning() || once.runs < 2)
        std::this_thread::yield();
    EXPECT_EQ(once.runs, 2);
    ASSERT_TRUE(once.Start(3, 0, true));  // restartable after it ended
    once.Stop();
}

class Stubborn : public CThread {
public:
    ~Stubborn() override { Stop(); }
    std::atomic<bool> release{false};
    std::atomic<bool> entered{false};

protected:
    bool Run() override {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    }
};

TEST(CThread, StopThatTimesOutNeverKillsTheThread) {
    Stubborn s;
    ASSERT_TRUE(s.Start(3, 0, true));
    while (!s.entered)
        std::this_thread::yield();
    const auto t0 = std::chrono::steady_clock::now();
    s.Stop();  // gives up after 2.5 s; the thread goes on inside Run
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2400));
    EXPECT_FALSE(s.IsRunning());
    s.release = true;  // it ends by itself; the destructor waits for it
}

}  // namespace
