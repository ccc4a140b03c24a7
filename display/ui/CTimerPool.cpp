/*
 * Serves all registrations from one Qt timer. timerEvent picks out the pool's own timer and calls
 * Tick, which counts every live entry up and sends an event to those that are due. m_lock guards
 * the entry list in all of these calls.
 */
#include "display/ui/CTimerPool.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <algorithm>

CTimerPool& CTimerPool::Instance() {
    static CTimerPool* pool = new CTimerPool;  // lives as long as the application
    return *pool;
}

CTimerPool::CTimerPool() { m_timer = startTimer(kTickMs, Qt::PreciseTimer); }

// Adding half a tick rounds to the nearest: 74 ms gives 99 / 50 = 1, 75 ms gives 100 / 50 = 2.
int CTimerPool::TicksFor(int periodMs) { return std::max(1, (periodMs + kTickMs / 2) / kTickMs); }

void CTimerPool::Register(QObject* target, int id, int periodMs) {
    if (!target) return;
    std::lock_guard lock(m_lock);
    for (const Entry& e : m_entries)
        if (e.key == target && e.id == id) return;
    // The QPointer turns null when the target dies; the raw key is only compared, never
    // dereferenced.
    m_entries.push_back({target, target, id, TicksFor(periodMs), 0});
}

void CTimerPool::Unregister(QObject* target, int id) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [&](const Entry& e) { return e.key == target && e.id == id; });
}

bool CTimerPool::IsRegistered(QObject* target, int id) const {
    std::lock_guard lock(m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return e.key == target && e.id == id; });
}

void CTimerPool::Tick() {
    std::vector<std::pair<QPointer<QObject>, int>> due;
    {
        std::lock_guard lock(m_lock);
        std::erase_if(m_entries, [](const Entry& e) { return e.target.isNull(); });
        for (Entry& e : m_entries) {
            if (++e.count >= e.ticks) {
                e.count = 0;
                due.emplace_back(e.target, e.id);
            }
        }
    }
    // Delivered outside the lock: a receiver may register or unregister.
    for (auto& [target, id] : due) {
        // An earlier receiver in this loop may have destroyed this one.
        if (!target) continue;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(target, &event);
    }
}

void CTimerPool::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer) Tick();
    else QObject::timerEvent(event);
}
