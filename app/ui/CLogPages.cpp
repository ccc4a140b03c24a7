/*
 * Draws the two log pages, so far a background and an empty plot frame. The graph page registers
 * itself as the log's view for its lifetime, so the log must outlive it.
 */
#include "app/ui/CLogPages.h"

#include <QMetaObject>
#include <QPainter>

CLogGraphPage::CLogGraphPage(CLogFrameCore& log, QWidget* parent) : QWidget(parent), m_log(log) {
    setAutoFillBackground(false);
    m_log.SetView(this);
}

CLogGraphPage::~CLogGraphPage() { m_log.SetView(nullptr); }

void CLogGraphPage::RequestRedraw() {
    // A widget may be updated from the GUI thread only; the queued call moves the request there
    // from whichever thread asks.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

QRect CLogGraphPage::PlotRect() const {
    // Room on the left and below for the level and time axes, above for the legend strip.
    const QRect r = rect();
    // A page of 600 × 400 gives a plot of 528 × 316 at 56, 44. The clamp keeps tiny pages from
    // giving negative sizes.
    return QRect(r.left() + 56, r.top() + 44, std::max(0, r.width() - 56 - 16), std::max(0, r.height() - 44 - 40));
}

void CLogGraphPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const QRect plot = PlotRect();
    if (plot.isEmpty())
        return;
    p.fillRect(plot, Qt::white);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
}

CLogInfoPage::CLogInfoPage(QWidget* parent) : QWidget(parent) {}

void CLogInfoPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
}
