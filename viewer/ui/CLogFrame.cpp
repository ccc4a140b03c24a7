/*
 * Drives the log graph on screen: it keeps a cached picture of the log, turns mouse and menu input
 * into view choices and a selection, and takes the log's redraw requests. Changes to the view end
 * in Invalidate, which marks the cached image stale; paintEvent then refills it through Draw. Draw
 * stores the resulting geometry in m_frame, and the mouse handlers convert pixels to times and
 * levels with it, so they always match the picture last drawn. The log's lock is taken in short
 * scopes to copy values or set the selection, and is released before a dialog runs or a signal
 * goes out.
 */
#include "viewer/ui/CLogFrame.h"

#include "base/ui/GPopupMenu.h"
#include "report/ui/CChangeCorrection.h"
#include "viewer/ui/CZoomLog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <mutex>

using namespace viewer;

// The texts stand in the order of MenuEntry and are indexed by it, so a new entry needs its text
// at the same position. kMenuEntries is the count and not a valid argument.
const char* CLogFrame::MenuText(MenuEntry e) {
    static const char* const texts[kMenuEntries] = {"Zoom by Value",   "Show LCpeak",      "Show Min SPL",
                                                    "Show Max SPL",    "Show Ave SPL",     "Show Rolling Leq",
                                                    "Show Period Leq", "Show Session Leq", "Show Zoomed Leq"};
    return texts[e];
}

CLogFrame::CLogFrame(CLogFrameCore& log, QWidget* parent) : QWidget(parent), m_log(log) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_state.options.Load();

    // There is no audio playback: the button is there and stays disabled.
    m_playAudio = new QPushButton(QStringLiteral("&Play Audio"), this);
    m_playAudio->setEnabled(false);
    m_playAudio->setFocusPolicy(Qt::NoFocus);

    // Each action carries its enum value as data, which is how UpdateMenu finds out what it is
    // looking at. Both the first entry and the separator after it belong to "Zoom by Value", a
    // command without a check mark.
    m_menu = std::make_unique<GPopupMenu>(this, [this](QMenu& menu) {
        for (int e = 0; e < kMenuEntries; ++e) {
            QAction* a = menu.addAction(QString::fromLatin1(MenuText(MenuEntry(e))));
            a->setData(e);
            if (e != kZoomByValue)
                a->setCheckable(true);
            if (e == kZoomByValue)
                menu.addSeparator();
            connect(a, &QAction::triggered, this, [this, e] {
                if (e == kZoomByValue)
                    ZoomByValue();
                else
                    ToggleOption(MenuEntry(e));
            });
        }
    });
    m_menu->SetAboutToOpen([this](QMenu& menu) { UpdateMenu(menu); });

    // The right-hand modifier keys are followed wherever the focus is.
    qApp->installEventFilter(this);
    // Registered last, when the button and the menu exist, because the log may send requests from
    // here on.
    m_log.SetView(this);
}

// The log holds a plain pointer to this page, so it is taken back here. Requests already queued
// have the page as their context object, and Qt drops them with it.
CLogFrame::~CLogFrame() {
    qApp->removeEventFilter(this);
    m_log.SetView(nullptr);
}

// m_log goes in twice, as the data and as the lock that guards it. A printed drawing, or one given
// up because the log was busy, leaves m_frame alone, so the mouse keeps working with the geometry
// of an earlier picture.
LogGraphFrame CLogFrame::Draw(QPainter& p, const QRect& rect, bool printing, bool preview) {
    m_state.recording = m_log.IsRecording();
    const unsigned flags = (printing ? kDrawPrinting : 0u) | (preview ? kDrawPreview : 0u);
    LogGraphFrame f = DrawLogGraph(p, rect, m_log, &m_log, m_state, flags);
    if (f.drawn && !printing)
        m_frame = f;
    return f;
}

QRect CLogFrame::PlotRect() const {
    // The member function PlotRect hides the type of the same name, hence the full qualification.
    const viewer::PlotRect& r = m_frame.plot;
    return QRect(r.left, r.top, r.width(), r.height());
}

// update() alone would just copy the old image to the screen again; the flag is what makes
// paintEvent draw the graph anew.
void CLogFrame::Invalidate() {
    m_dirty = true;
    update();
}

void CLogFrame::SetVisibleTime(std::uint32_t seconds) {
    m_state.options.visibleTime = seconds;
    Invalidate();
}

void CLogFrame::SetLogWarningLevels(double lmax, double leq, double lcpeak) {
    m_state.pageWarnings = {lmax, leq, lcpeak};
    Invalidate();
}

void CLogFrame::SetGrid(bool on) {
    m_state.options.showGrid = on;
    Invalidate();
}

void CLogFrame::SetOptions(const LogGraphOptions& o) {
    m_state.options = o;
    Invalidate();
}

bool CLogFrame::SaveSettings() { return m_state.options.Save(); }

void CLogFrame::FillReportView(ReportViewState& view) const {
    // The page's zoom and curves; the main view's own values stay.
    ReportViewState page = ReportViewOf(m_state);
    page.fahrenheit = m_fahrenheit;
    // Taken out of the caller's view before that view is replaced as a whole below. Fields not
    // carried over in these lines come from the page or from the defaults of ReportViewState.
    page.comment = std::move(view.comment);
    page.reportInterval = view.reportInterval;
    page.tabSeparated = view.tabSeparated;
    page.exportEncoding = view.exportEncoding;
    view = std::move(page);
}

// ---- the log's requests ------------------------------------------------------------------

void CLogFrame::RequestRedraw() {
    // Queued, so the log's thread returns at once and the page is touched on its own thread alone.
    // During a drag the image is not marked stale; the release of the button invalidates it in any
    // case.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_dragging)
                m_redrawHeld = true;  // the picture follows when the button is released
            else
                Invalidate();
        },
        Qt::QueuedConnection);
}

void CLogFrame::RefreshInfoTab() {
    QMetaObject::invokeMethod(this, [this] { emit infoPageRefreshRequested(); }, Qt::QueuedConnection);
}

void CLogFrame::EndSelection() {
    // Called by the log under its lock, on the UI thread.
    m_state.selection = Selection{};
    // The log is handed the cleared selection too, as SetZoom and mouseReleaseEvent do with
    // theirs, so page and log agree. No lock is taken here since the caller already has it.
    ApplySelection(m_log, m_state.selection);
}

// The times include the base from ZoomBase, as ZoomByValue passes them; SelectionFromZoom turns
// them into a selection. The lock is taken here, so the caller must not depend on holding it.
void CLogFrame::SetZoom(std::uint32_t from, std::uint32_t to) {
    {
        CMutexLock lock(m_log);
        m_state.selection = SelectionFromZoom(m_log, from, to);
        ApplySelection(m_log, m_state.selection);
    }
    Invalidate();
}

// Copies what the dialog needs and lets the lock go before it opens, so the log can go on
// recording meanwhile. An empty log opens no dialog, since there is no last record to read.
void CLogFrame::ZoomByValue() {
    std::uint32_t base, last;
    Selection sel;
    {
        CMutexLock lock(m_log);
        if (m_log.records.empty())
            return;
        base = ZoomBase(m_log);
        last = m_log.records.back().elapsed;
        sel = m_state.selection;
    }
    // The selection counts from the start of the log and the dialog from the base: with a base of
    // 1000, a selection of 60 to 120 is offered as 1060 to 1120. Without a selection the whole log
    // is offered.
    std::uint32_t from = base + (sel.active ? sel.start : 0);
    std::uint32_t to = base + (sel.active ? sel.end : last);
    CZoomLog dlg(this);
    if (dlg.EditZoom(base, base + last, from, to, this) == QDialog::Accepted)
        SetZoom(from, to);
}

// ---- painting --------------------------------------------------------------------------

QRect CLogFrame::DrawingRect() const {
    // The 4 extra pixels leave 2 above and 2 below the button, matching resizeEvent. With a button
    // 24 high the graph ends 28 pixels above the page's bottom and the button starts at 26.
    const int row = m_playAudio->sizeHint().height() + 4;
    return rect().adjusted(0, 0, 0, -row);
}

void CLogFrame::resizeEvent(QResizeEvent*) {
    // The button has a row of its own below the graph, so it hides no label.
    const QSize hint = m_playAudio->sizeHint();
    m_playAudio->setGeometry(4, height() - hint.height() - 2, hint.width(), hint.height());
    m_dirty = true;
}

// Two stages: the graph goes into m_buffer when it is stale, then the buffer goes to the screen
// with the drag rectangle on top. Moving the mouse during a drag therefore costs a copy and not a
// new graph.
void CLogFrame::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    // The buffer is sized in device pixels: a page of 800 by 600 at a ratio of 1.5 gets 1200 by
    // 900. With the ratio set on the image, painting into it still uses the page's own
    // coordinates.
    const QSize want = size() * dpr;
    if (m_buffer.size() != want) {
        m_buffer = QImage(want, QImage::Format_RGB32);
        m_buffer.setDevicePixelRatio(dpr);
        m_dirty = true;
    }
    // While a selection is dragged the picture stays as it was; only the rectangle moves.
    if (m_dirty && !(m_dragging && !m_buffer.isNull())) {
        QPainter ip(&m_buffer);
        ip.fillRect(rect(), kBackground);
        const LogGraphFrame f = Draw(ip, DrawingRect(), false, false);
        m_dirty = !f.drawn;  // a busy log is drawn again with the next request
    }
    QPainter p(this);
    // The image is null when the page has no area or the memory was not to be had; the graph is
    // then painted straight to the screen.
    if (m_buffer.isNull()) {
        p.fillRect(rect(), kBackground);
        Draw(p, DrawingRect(), false, false);
        return;
    }
    p.drawImage(0, 0, m_buffer);
    if (m_dragging) {
        QPen pen(Qt::black, 0, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(m_anchor.x, m_anchor.y), QPoint(m_corner.x, m_corner.y)).normalized());
    }
}

// ---- mouse -----------------------------------------------------------------------------

void CLogFrame::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    const Point p{e->position().toPoint().x(), e->position().toPoint().y()};
    std::size_t n;
    {
        CMutexLock lock(m_log);
        n = m_log.records.size();
    }
    if (!MayStartDrag(p, m_frame.plot, n))
        return;
    m_anchor = DragAnchor(p, m_frame.plot);
    // Starts 4 pixels off the anchor so that a small rectangle shows before the mouse has moved.
    m_corner = {m_anchor.x + 4, m_anchor.y + 4};
    m_dragging = true;
    setCursor(Qt::CrossCursor);
    update();
}

void CLogFrame::mouseMoveEvent(QMouseEvent* e) {
    const Point p{e->position().toPoint().x(), e->position().toPoint().y()};
    if (m_dragging) {
        m_corner = ClampToPlot(p, m_frame.plot);
        update();
    }
    if (m_frame.plot.empty())
        return;
    // The readout is skipped when the log is busy, so moving the mouse never waits for the writing
    // thread. The next move tries again.
    std::unique_lock<CMutex> lock(m_log, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const CursorReadout r = ReadoutAt(p.x, m_frame.Scale(), m_log);
    // Released before the signal, since connected slots may run at once and could need the log
    // themselves.
    lock.unlock();
    emit cursorReadout(QString::fromStdString(r.time), QString::fromStdString(r.leq), QString::fromStdString(r.third));
}

void CLogFrame::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(e);
    const Point p{e->position().toPoint().x(), e->position().toPoint().y()};
    // Cleared before Invalidate, as paintEvent does not redraw the graph while a drag is on.
    // Invalidate runs for an unchanged selection as well: the rectangle has to go and new records
    // may be waiting.
    m_dragging = false;
    m_redrawHeld = false;
    unsetCursor();
    {
        CMutexLock lock(m_log);
        Selection s;
        const DragOutcome outcome = FinishDrag(m_anchor, p, m_frame.Scale(), m_log, s);
        if (outcome != DragOutcome::Unchanged) {
            m_state.selection = s;
            ApplySelection(m_log, s);
        }
    }
    Invalidate();
}

void CLogFrame::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_log.IsRecording() && m_keys.BothHeld())
        OpenCorrection();
}

// ---- the correction gesture ----------------------------------------------------------------

bool CLogFrame::eventFilter(QObject* watched, QEvent* e) {
    // Installed on the application, so key events for other windows of the program come through as
    // well. The base class returns false, which lets them all travel on to their receivers.
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        // Some platforms send release and press pairs while a key is held down. Ignoring the
        // repeated releases keeps a held key from looking let go.
        if (e->type() == QEvent::KeyPress)
            m_keys.Press(k->nativeScanCode(), k->nativeVirtualKey());
        else if (!k->isAutoRepeat())
            m_keys.Release(k->nativeScanCode(), k->nativeVirtualKey());
        break;
    }
    // Once another program is active the key releases go there, and a key would stay marked as
    // held.
    case QEvent::ApplicationDeactivate: m_keys.Clear(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, e);
}

bool CLogFrame::RunCorrectionForm(double& leq, double& level, double& uncertainty) {
    if (m_editCorrections)
        return m_editCorrections(leq, level, uncertainty);
    CChangeCorrection form(this);
    return form.EditCorrections(leq, level, uncertainty) == CChangeCorrection::kOk;
}

void CLogFrame::OpenCorrection() {
    double leq, level, uncertainty;
    {
        CMutexLock lock(m_log);
        leq = m_log.header.leqCorrection;
        level = m_log.header.levelCorrection;
        uncertainty = m_log.header.uncertainty;
    }
    const double oldLeq = leq, oldLevel = level;
    // The keys are let go while the form is open; their releases go to the form.
    m_keys.Clear();
    if (!RunCorrectionForm(leq, level, uncertainty))
        return;
    // Compared with the values read before the form opened: OK with both corrections untouched
    // asks the log for nothing.
    if (leq != oldLeq || level != oldLevel)
        m_log.RequestCorrectionChange(leq, level);
}

// ---- context menu ----------------------------------------------------------------------

void CLogFrame::contextMenuEvent(QContextMenuEvent* e) { m_menu->Show(e->pos()); }

QMenu* CLogFrame::ContextMenu() { return m_menu->Menu(); }

// Reads the log's state under the lock first and sets up the actions afterwards without it.
// Entries are greyed when the log has nothing to show for them, whatever the option says.
void CLogFrame::UpdateMenu(QMenu& menu) {
    bool hasRecords, lcpeak, british, zoomable;
    {
        CMutexLock lock(m_log);
        hasRecords = !m_log.records.empty();
        lcpeak = hasRecords && m_log.overallPeak > m_log.overallMax;
        british = hasRecords && m_log.IsBritish();
        zoomable = hasRecords && m_log.records.back().elapsed > 60;
    }
    const LogGraphOptions& o = m_state.options;
    for (QAction* a : menu.actions()) {
        // A separator carries no data, and its empty value would convert to 0, which is
        // kZoomByValue.
        if (a->isSeparator())
            continue;
        const auto e = MenuEntry(a->data().toInt());
        bool enabled = hasRecords, checked = false;
        switch (e) {
        case kZoomByValue: enabled = zoomable; break;
        case kShowLcPeak:
            enabled = lcpeak;
            // Unlike the rolling and period entries, which keep their check mark while greyed,
            // this one shows it just when the curve can be drawn.
            checked = lcpeak && o.showLcPeak;
            break;
        case kShowMin: checked = o.showMin; break;
        case kShowMax: checked = o.showMax; break;
        case kShowMean: checked = o.showMean; break;
        case kShowRolling:
            enabled = british;
            checked = o.showRolling;
            break;
        case kShowPeriod:
            enabled = british;
            checked = o.showPeriod;
            break;
        case kShowSession: checked = o.showSession; break;
        case kShowZoomed:
            enabled = m_state.selection.active;
            checked = o.showZoomed;
            break;
        default: break;
        }
        a->setEnabled(enabled);
        if (a->isCheckable())
            a->setChecked(checked);
    }
}

// Changes the option in memory; SaveSettings is what writes it. "Zoom by Value" is no option and
// ends in the default branch without a redraw.
void CLogFrame::ToggleOption(MenuEntry e) {
    LogGraphOptions& o = m_state.options;
    switch (e) {
    case kShowLcPeak: o.showLcPeak = !o.showLcPeak; break;
    case kShowMin: o.showMin = !o.showMin; break;
    case kShowMax: o.showMax = !o.showMax; break;
    case kShowMean: o.showMean = !o.showMean; break;
    case kShowRolling: o.showRolling = !o.showRolling; break;
    case kShowPeriod: o.showPeriod = !o.showPeriod; break;
    case kShowSession: o.showSession = !o.showSession; break;
    case kShowZoomed: o.showZoomed = !o.showZoomed; break;
    default: return;
    }
    Invalidate();
}
