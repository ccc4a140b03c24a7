#pragma once
// One 50 ms timer shared by any number of (object, identifier) registrations,
// so many small widgets need no system timer of their own. Due registrations
// receive a QTimerEvent carrying their identifier.

#include <QObject>
#include <QPointer>

#include <mutex>
#include <vector>

class CTimerPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 50;

    // The process-wide pool, created on first use (on the UI thread).
    static CTimerPool& Instance();

    // Period in whole ticks, rounded, at least one.
    static int TicksFor(int periodMs);

    // A second registration of the same pair keeps the first. Safe from any thread.
    void Register(QObject* target, int id, int periodMs);
    void Unregister(QObject* target, int id);
    bool IsRegistered(QObject* target, int id) const;

    // One tick: advance every counter and deliver the due events.
    void Tick();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    CTimerPool();
    struct Entry {
        QPointer<QObject> target;
        const QObject* key = nullptr;
        int id = 0;
        int ticks = 1;
        int count = 0;
    };
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    int m_timer = 0;
};
