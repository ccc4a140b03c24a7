/*
 * Ties the platform's quit signals to the Qt event loop while the object lives, emitting
 * quitRequested for a signal taken.
 */
#include "app/ui/CQuitSignals.h"

#include "base/ProcessPlatform.h"

#include <QSocketNotifier>

CQuitSignals::CQuitSignals(QObject* parent) : QObject(parent) {
    const int fd = platform::InstallQuitSignals();
    if (fd < 0)
        return;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CQuitSignals::OnReadable);
}

CQuitSignals::~CQuitSignals() {
    if (!m_notifier)
        return;
    // Goes before the handlers are removed, so it does not outlive their descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    platform::RemoveQuitSignals();
}

void CQuitSignals::OnReadable() {
    if (const int last = platform::TakeQuitSignal())
        emit quitRequested(last);
}
