/*
 * Joins the main window's widgets to a core object that holds the log, the settings and the
 * measuring state. Posted events, timer ticks, menu commands, tool bar signals and dropped files
 * go down to the core; the core answers through the shell methods, which set status panes, tabs,
 * the graph and the SPL window. Posted events wake the Qt loop and are taken one by one on the UI
 * thread. The core is built before the displays and pages that draw on it, and the destructor
 * removes the pages before the core. Commands are split in two: CommandUI gives a command's state
 * and OnCommand carries it out.
 */
#include "app/ui/CMainView.h"

#include "app/ui/CLRDoc.h"
#include "app/ui/CPublishingDlg.h"
#include "app/ui/IViewFrame.h"
#include "app/ui/MenuTable.h"
#include "display/ui/CMeterToolbar.h"
#include "display/ui/CSTabCtrl.h"
#include "display/ui/CVUDlg.h"
#include "measure/ui/CZoomedWindow.h"
#include "mail/ui/CEMailNotifierSetupDlg.h"
#include "report/ExportText.h"
#include "report/ui/CExportLogDlg.h"
#include "session/FrontOfHouseView.h"
#include "report/ui/CGuidelineDialogs.h"
#include "report/ui/GuidelineDialogs.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include "viewer/ui/CLogFrame.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>
#include <cmath>

// Passes the SPL window's requests on to the core. Closing is posted rather than done in place, so
// the window is not taken down in the middle of its own call. It keeps only a reference, so the
// core must outlive it.
class CMainView::SplOwner : public ISplWindowOwner {
public:
    explicit SplOwner(CMainViewCore& core) : m_core(core) {}
    void RequestCloseSplWindow() override { m_core.Post(WM_CLOSE_SPL_WINDOW); }
    // The first argument is true here, while the tool bar's reset passes false for both.
    void ResetSplPeaks(bool clearPeakWindow) override { m_core.ResetPeaks(true, clearPeakWindow); }
    SettingsRecord& SplSettingsRecord() override { return m_core.Settings().record; }

private:
    CMainViewCore& m_core;
};

namespace {
// QEvent::User is 1000 and 0x401 is 1025, so the type is 2025, inside the range Qt leaves to
// applications.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x401);
}

// The order of the steps matters: the core comes first, then the shell, timer and forms it calls
// back, then the displays, then the pages built on its log. The layout comes last because it
// touches the tabs, the page area and both pages.
CMainView::CMainView(IViewFrame& frame, CLRDoc& doc, CMainViewCore::Options options, IViewForms* forms,
                     QWidget* parent)
    : QWidget(parent), m_frame(frame), m_doc(doc) {
    setMinimumSize(kMinWidth, kMinHeight);
    setAcceptDrops(true);
    setAutoFillBackground(true);

    m_core = std::make_unique<CMainViewCore>(std::move(options));
    m_core->SetShell(this);
    m_core->SetTimer(this);
    m_core->SetForms(forms);
    auto* publishing = new QTimer(this);
    connect(publishing, &QTimer::timeout, this, [this] { ShowPublishingStatus(); });
    // The publishing state is polled once a second.
    publishing->start(1000);
    CVUBar& vu = frame.LevelMeterBar();
    // The meter gets a function rather than a copy, so each time it asks it is given the settings
    // record as it stands then.
    vu.Meter().SetSettingsSource([this] { return &m_core->Settings().record; });
    // Must be set before the presenter is made from it on the next line.
    m_coreView = m_core.get();
    m_toolbar = std::make_unique<ToolbarPresenter>(frame.MeterToolbar(), m_coreView);
    // The SPL window is created hidden and lives as long as the view.
    m_splOwner = std::make_unique<SplOwner>(*m_core);
    m_spl = std::make_unique<CZoomedWindow>(m_core->Remaining(), m_core->SplSettings());
    m_spl->Create(m_splOwner.get());
    m_spl->SetComplianceSource([this] { return FrontOfHouseView(m_core->Compliance().FrontOfHouse()); });
    // Needs the level meter, the presenter and the SPL window, so it follows the creation of all
    // three.
    m_core->SetDisplays(&vu.Interface(), m_toolbar.get(), m_spl.get());
    EnableWeightingBox(!m_core->IsSlaveMode());
    // Any thread may post; the events are handled here, on the UI thread.
    m_core->Events().SetWakeUp([this] { QCoreApplication::postEvent(this, new QEvent(kWakeEvent)); });

    m_tabs = new CSTabCtrl(this);
    m_tabs->setExpanding(false);
    m_tabs->addTab("SPL/Leq Log");
    m_tabs->addTab("Log Information");
    m_pageArea = new QWidget(this);
    m_graph = new CLogFrame(m_core->Log(), m_pageArea);
    m_info = new CLogInfoFrame(m_core->Log(), this, m_pageArea);
    connect(m_graph, &CLogFrame::cursorReadout, this,
            [this](const QString& time, const QString& leq, const QString& third) {
                // The time pane is written on each readout, even with an empty text. The other two
                // keep their last value when their text is empty; ClearCursorPanes blanks them.
                m_frame.SetPaneText(IViewFrame::kFreq, time);
                if (!leq.isEmpty())
                    m_frame.SetPaneText(IViewFrame::kMag, leq);
                if (!third.isEmpty())
                    m_frame.SetPaneText(IViewFrame::kExtra, third);
            });
    connect(m_graph, &CLogFrame::infoPageRefreshRequested, m_info, &CLogInfoFrame::RefreshInfoPage);
    m_tabs->AddControl(0, m_graph);
    m_tabs->AddControl(1, m_info);
    m_tabs->setCurrentIndex(0);
    m_tabs->ShowPage(0);
    // Connected after the first page has been chosen, so that choice posts no WM_TAB_CHANGED; only
    // later changes do.
    connect(m_tabs, &CSTabCtrl::pageChanged, this,
            [this](int) { m_core->Post(WM_TAB_CHANGED, kTabControlId); });
    WireMeterToolbar(frame.MeterToolbar());
    LayOut();
}

// Takes things down in the reverse sense of their use: first the sources of new events and timers,
// then the windows and pages, which may still need the core to save their choices, and the core at
// the end.
CMainView::~CMainView() {
    delete m_emailSetup;  // it may still be checking a server; it hands nothing over now
    m_emailSetup = nullptr;
    // No thread may post to a view that is going away; the core stops its threads.
    m_core->Events().SetWakeUp(nullptr);
    // Works on the map directly instead of calling KillTimer, which would erase entries under this
    // loop.
    for (const auto& [qtId, coreId] : m_timers)
        QObject::killTimer(qtId);
    m_timers.clear();
    // From here on the core has no timer service, so it cannot start a timer on the view while it
    // shuts down.
    m_core->SetTimer(nullptr);
    // The SPL window saves its settings before the main settings are saved.
    m_spl->Destroy();
    // The tab view's shut-down: the graph keeps its choices.
    if (m_core->SavesSettings())
        m_graph->SaveSettings();
    // The pages hold the core's log: they go first, not with the children after the core.
    delete m_info;
    m_info = nullptr;
    delete m_graph;
    m_graph = nullptr;
    m_core.reset();
    // Cleared only after the reset: m_core is already null while the core's destructor runs, but
    // this pointer still holds the address until then.
    m_coreView = nullptr;
}

void CMainView::ToolbarPresenter::SetElapsedText(const std::string& text) { m_bar.SetElapsedText(text); }
void CMainView::ToolbarPresenter::SetWeightingIndex(std::uint32_t index) { m_bar.SetWeightingIndex(index); }
void CMainView::ToolbarPresenter::SetTimeWeighting(bool fast) { m_bar.SetTimeWeighting(fast); }
void CMainView::ToolbarPresenter::ShowScheduledStart(int image) { m_bar.ShowScheduledStart(image); }
void CMainView::ToolbarPresenter::SetLogging(bool logging) {
    m_bar.SetLogging(logging);
    // Comes after the bar has updated itself, so slave mode has the last word and the weighting
    // list stays closed when a log ends.
    if (!logging && m_core && m_core->IsSlaveMode())
        m_bar.WeightingList()->setEnabled(false);
}

// Turns the tool bar's signals into core calls. The first argument of StartStopLog tells start
// (true) from stop (false).
void CMainView::WireMeterToolbar(CMeterToolbar& toolbar) {
    connect(&toolbar, &CMeterToolbar::startRequested, this, [this] { m_core->StartStopLog(true, false, false); });
    connect(&toolbar, &CMeterToolbar::stopRequested, this, [this] { m_core->StartStopLog(false, false, false); });
    connect(&toolbar, &CMeterToolbar::resetRequested, this, [this] { m_core->ResetPeaks(false, false); });
    connect(&toolbar, &CMeterToolbar::weightingChosen, this, [this](std::uint32_t w) {
        // The state is tested again when the choice arrives; in slave mode or during a log the
        // choice is dropped and the core keeps its weighting.
        if (!m_core->IsSlaveMode() && !m_core->IsLogging())
            m_core->SetWeighting(w);
    });
    connect(&toolbar, &CMeterToolbar::timeWeightingChosen, this, [this](bool fast) {
        // Only a running log blocks this one; slave mode does not, unlike for the weighting above.
        if (!m_core->IsLogging())
            m_core->SetTimeWeighting(fast);
    });
}

void CMainView::OnInitialUpdate() {
    if (m_initialUpdateDone)
        return;
    // Set before the work, so a call that comes in while the first is still running returns at
    // once instead of opening the document twice.
    m_initialUpdateDone = true;
    m_core->RefreshTitle(nullptr);
    m_core->InitialUpdate(m_doc.PathName());
}

// ---- event loop ------------------------------------------------------------------------

bool CMainView::event(QEvent* e) {
    if (e->type() == kWakeEvent) {
        ViewEvent ev;
        // One event per wake-up keeps the order and lets the loop breathe between them.
        if (m_core->Events().Take(ev)) {
            // Comparing the count before and after shows whether this event brought a reading.
            // Going from 41 to 43 still gives one signal, and an event of another kind gives none.
            const std::uint64_t before = m_core->ReadingsProcessed();
            m_core->HandleEvent(ev);
            if (m_core->ReadingsProcessed() != before)
                emit readingShown();
        }
        // A wake-up that finds the queue empty is also finished here and does not go to QWidget.
        return true;
    }
    return QWidget::event(e);
}

// Starts or restarts the core's timer with this id. The old one is killed first, so an id never
// has two Qt timers. If the core's timer 3 ran as Qt timer 7 and the new one gets 9, entry 7 goes
// and m_timers[9] becomes 3.
bool CMainView::StartTimer(unsigned id, unsigned periodMs) {
    KillTimer(id);
    const int qtId = QObject::startTimer(static_cast<int>(periodMs), Qt::PreciseTimer);
    // Qt returns 0 when no timer could be started. Nothing is recorded then, and the earlier timer
    // with this id is already gone.
    if (qtId == 0)
        return false;
    m_timers[qtId] = id;
    return true;
}

// The map is keyed by Qt's id, so finding a core id means walking through it. An unknown id
// changes nothing.
void CMainView::KillTimer(unsigned id) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second == id) {
            QObject::killTimer(it->first);
            // erase returns the following entry; the old iterator is no longer valid and must not
            // be advanced.
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CMainView::timerEvent(QTimerEvent* e) {
    // Qt reports its own timer id, which the map turns back into the core's. Timers not started
    // through StartTimer go to the base class.
    const auto it = m_timers.find(e->timerId());
    if (it == m_timers.end())
        return QWidget::timerEvent(e);
    // The iterator is not used after this call, so the core may stop or restart this very timer
    // from inside it, which erases the entry.
    m_core->OnTimer(it->second);
}

// ---- shell ------------------------------------------------------------------------------

void CMainView::SetWindowTitle(const std::string& title) { m_frame.SetFrameTitle(QString::fromStdString(title)); }

void CMainView::ShowCorrectionState(const std::string& text) {
    m_frame.SetPaneText(IViewFrame::kCorrection, QString::fromStdString(text));
}

void CMainView::ShowEmailStatus(const std::string& text) {
    // The sender's thread reports too.
    const QString t = QString::fromStdString(text);
    // On the UI thread this runs at once; from another thread it is queued to the view's loop. The
    // text is captured by value because the caller's string may be gone by then, and a queued call
    // is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, t] { m_frame.SetPaneText(IViewFrame::kEmail, t); }, Qt::AutoConnection);
}

void CMainView::SelectLogGraphTab() { m_tabs->setCurrentIndex(0); }

void CMainView::ClearCursorPanes() {
    for (auto pane : {IViewFrame::kFreq, IViewFrame::kMag, IViewFrame::kExtra})
        m_frame.SetPaneText(pane, QString());
}

void CMainView::EnableWeightingBox(bool enable) {
    // Only slave mode keeps the list closed outside a log; the greyed list says so.
    CMeterToolbar& bar = m_frame.MeterToolbar();
    bar.WeightingList()->setEnabled(enable);
    // Set in both cases, so the reason from an earlier slave mode does not linger on an open list.
    bar.SetWeightingLockReason(enable ? QString() : QString::fromUtf8(kSlaveModeWeightingTip));
}

// The graph takes its own three limits, while the SPL window takes the separate splThresholds, in
// index order 0, 1, 2.
void CMainView::WarningLevelsChanged(const WarningLevelSet& levels) {
    m_graph->SetLogWarningLevels(levels.graphLmax, levels.graphLeq, levels.graphLcPeak);
    m_spl->SetWarningLevels(levels.splThresholds[0], levels.splThresholds[1], levels.splThresholds[2]);
}

void CMainView::ShowSplWindow(bool show) { m_spl->Show(show); }

bool CMainView::IsSplWindowVisible() const { return m_spl->IsVisible(); }

void CMainView::SetGraphSpan(std::uint32_t seconds) { m_graph->SetVisibleTime(seconds); }

// Tells both pages; the setting itself is not changed here.
void CMainView::SetFahrenheit(bool fahrenheit) {
    m_graph->SetFahrenheit(fahrenheit);
    m_info->SetTemperatureUnit(fahrenheit);
}

// Stores the unit in the settings and passes it to the graph. Unlike SetFahrenheit, it does not
// call the information page.
void CMainView::TemperatureUnitChanged(bool fahrenheit) {
    {
        // The inner block limits the lock to the write, so it is released before the graph is
        // called.
        CMutexLock lock(m_core->StatisticsLock());
        m_core->Settings().fahrenheit = fahrenheit;
    }
    m_graph->SetFahrenheit(fahrenheit);
}

bool CMainView::RunGuidelineForm(std::uint32_t guideline) {
    // Both names are references into the core, so no copy of the settings or of the log's default
    // information is made here.
    SettingsRecord& record = m_core->Settings().record;
    LogInfoBlock& info = m_core->Log().defaultInfo;
    return RunGuidelineDialog(guideline, this, record, info);
}

// Calls may nest, since Qt keeps override cursors on a stack. After on, on, off the depth is 1 and
// the wait cursor stays; the next off restores the old one. A further off is ignored, so a cursor
// set by other code is not popped.
void CMainView::SetWaitCursor(bool wait) {
    if (wait) {
        ++m_waitDepth;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_waitDepth > 0) {
        --m_waitDepth;
        QApplication::restoreOverrideCursor();
    }
}

void CMainView::ShowDeviceStatus(const std::string& text) {
    m_frame.SetPaneText(IViewFrame::kMessage, QString::fromStdString(text));
}

// ---- commands ---------------------------------------------------------------------------

int CMainView::CurrentTab() const { return m_tabs->currentIndex(); }

// Fills in the state of a command and returns true, or returns false for an id that is not the
// view's. OnCommand covers the same ids, so a new command needs a case in both.
bool CMainView::CommandUI(unsigned id, CommandState& s) const {
    const CMainViewCore& core = *m_core;
    const bool logging = core.IsLogging();
    const bool hasRecords = const_cast<CMainViewCore&>(core).Log().RecordCount() > 0;
    const SettingsRecord& r = core.Settings().record;
    // Starting from the defaults lets a case set only what it decides, and leaves nothing over
    // from the caller's previous command.
    s = CommandState{};
    switch (id) {
    case FrameCommand::ViewLog: s.enabled = !logging; return true;
    case FrameCommand::CloseLog: s.enabled = !logging && hasRecords; return true;
    // Tied to tab 0, the graph page, because ExportLogCommand takes its report view from the graph
    // and returns at once on the other tab.
    case FrameCommand::ExportLog: s.enabled = !logging && hasRecords && CurrentTab() == 0; return true;
    case FrameCommand::TabSeparated:
        s.enabled = !logging && hasRecords;
        s.checked = core.Settings().tabSeparatedExport;
        return true;
    case FrameCommand::Print:
    case FrameCommand::PrintPreview:
    case FrameCommand::ExportPdf: s.enabled = hasRecords; return true;
    case FrameCommand::PrintSetup:
    case FrameCommand::Comment: s.enabled = true; return true;
    // The set-up dialog is made on first use, so a null pointer means that none is busy.
    case ViewCommand::EmailNotification: s.enabled = !m_emailSetup || !m_emailSetup->IsBusy(); return true;
    case ViewCommand::Publishing: s.enabled = true; return true;
    case ViewCommand::CalibrateMicrophone:
        s.enabled = !logging && !core.IsSlaveMode();
        // The reason is given for slave mode only; a command greyed by a running log alone carries
        // none.
        if (core.IsSlaveMode())
            s.disabledReason = kSlaveModeCalibrationTip;
        return true;
    case ViewCommand::ShowCorrected:
    case ViewCommand::ShowCorrectedToolbar: s.checked = r.showCorrected(); return true;
    case ViewCommand::ShowLast15Min:
        s.enabled = logging;
        // The check marks come from the graph's span in seconds: 900 is 15 minutes, 3600 an hour
        // and 0 the whole log. With another span none of the three is checked.
        s.checked = m_graph->VisibleTime() == 900;
        return true;
    case ViewCommand::ShowLastHour:
        s.enabled = logging;
        s.checked = m_graph->VisibleTime() == 3600;
        return true;
    case ViewCommand::ShowAll:
        s.enabled = logging;
        s.checked = m_graph->VisibleTime() == 0;
        return true;
    case ViewCommand::OpenSplAtStartup: s.checked = r.openSplWindow(); return true;
    case ViewCommand::SplWindow:
        s.enabled = m_spl && m_spl->Window();
        s.checked = m_spl && m_spl->IsVisible();
        s.checkable = true;
        return true;
    case ViewCommand::LevelMeterAndLog: s.enabled = !logging; return true;
    case ViewCommand::TarnvikDevice: s.enabled = !logging; return true;
    case ViewCommand::SlaveMode:
        s.enabled = !logging;
        s.checked = core.IsSlaveMode();
        return true;
    default: return false;
    }
}

// Returns true once an id is recognised, even if its handler then did nothing or the user
// cancelled. False tells the caller that the command is not the view's.
bool CMainView::OnCommand(unsigned id) {
    switch (id) {
    case FrameCommand::ViewLog: m_core->ViewLog(); return true;
    case FrameCommand::CloseLog: m_core->CloseLog(); return true;
    case FrameCommand::ExportLog: ExportLogCommand(); return true;
    case FrameCommand::Comment: CommentCommand(); return true;
    case FrameCommand::Print: PrintCommand(); return true;
    case FrameCommand::PrintPreview: PrintPreviewCommand(); return true;
    case FrameCommand::PrintSetup: PrintSetupCommand(); return true;
    case FrameCommand::ExportPdf: ExportPdfCommand(); return true;
    case FrameCommand::TabSeparated:
        // Only the setting flips here; the check mark follows when CommandUI is next asked.
        m_core->Settings().tabSeparatedExport = !m_core->Settings().tabSeparatedExport;
        return true;
    case ViewCommand::ShowCorrected:
    case ViewCommand::ShowCorrectedToolbar:
    case ViewCommand::ShowLast15Min:
    case ViewCommand::ShowLastHour:
    case ViewCommand::ShowAll:
    case ViewCommand::OpenSplAtStartup:
    case ViewCommand::SplWindow:
    case ViewCommand::LevelMeterAndLog:
    case ViewCommand::TarnvikDevice:
    case ViewCommand::CalibrateMicrophone:
    // The ids listed above are passed on unchanged, as the core holds what they act on.
    case ViewCommand::SlaveMode: m_core->HandleCommand(id); return true;
    case ViewCommand::EmailNotification: EmailNotificationCommand(); return true;
    case ViewCommand::Publishing: PublishingCommand(); return true;
    default: return false;
    }
}

void CMainView::PublishingCommand() {
    CPublishingDlg dialog(this, remote::LoadPublishingSettings());
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::string error;
    // A failed save brings a warning but does not stop the method: the new settings are still
    // applied below.
    if (!remote::SavePublishingSettings(dialog.Result(), error))
        QMessageBox::warning(this, dialog.windowTitle(), QString::fromStdString("The settings cannot be kept: " + error));
    m_core->ApplyPublishing(dialog.Result());
    // Updates the pane now instead of up to a second later with the timer.
    ShowPublishingStatus();
}

// The order of the tests decides the text. Disconnected with a problem and 12 waiting gives
// "Broker unreachable: 12 records wait"; connected with 3 waiting gives "Publishing: 3 records
// wait", and with none "Publishing". Without a status, or when disconnected with no problem
// reported, the text stays empty and clears the pane.
void CMainView::ShowPublishingStatus() {
    const std::optional<remote::MqttStatus> s = m_core->PublishingStatus();
    QString text;
    if (s && !s->connected && !s->problem.empty())
        text = QString("Broker unreachable: %1 records wait").arg(s->waiting);
    else if (s && s->connected && s->waiting > 0)
        text = QString("Publishing: %1 records wait").arg(s->waiting);
    else if (s && s->connected)
        text = "Publishing";
    m_frame.SetPaneText(IViewFrame::kPublishing, text);
}

void CMainView::EmailNotificationCommand() {
    // Made once and then reused until the destructor deletes it.
    if (!m_emailSetup)
        m_emailSetup = new CEMailNotifierSetupDlg(this);
    // Held while the e-mail settings are read for the dialog.
    CMutexLock lock(m_core->StatisticsLock());
    // The answer is taken over at once, before the set-up stops being busy.
    m_emailSetup->StartSetup(m_core->Settings().email, WM_NOTIFICATION_SETTINGS,
                             [this](unsigned event, const EmailNotificationRecord& record) {
                                 // The record is handed over before the event is sent, so the
                                 // event's handler can already find the new settings.
                                 m_core->PublishNotificationSettings(record);
                                 m_core->Send(event);
                             });
}

// Gathers the graph's view and the settings, asks about the zoom and then for the path, and writes
// the file. Cancelling either question leaves no trace, not even a changed encoding.
void CMainView::ExportLogCommand() {
    if (CurrentTab() != 0)
        return;
    CLeqData& log = m_core->Log();
    ReportViewState view;
    // The graph fills the view first; the lines after it then set the fields that come from the
    // settings and the comment.
    m_graph->FillReportView(view);
    view.tabSeparated = m_core->Settings().tabSeparatedExport;
    view.fahrenheit = m_core->Settings().fahrenheit;
    view.reportInterval = m_core->Settings().record.reportInterval;
    view.comment = PrintComment();
    const ZoomExportChoice choice = AskZoomExport(view.zoomActive);
    if (choice == ZoomExportChoice::Cancel)
        return;
    CExportLogDlg dialog(this, QString::fromStdString(ProposedExportPath(log.path)), m_exportEncoding);
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenPath().isEmpty())
        return;
    const QString path = dialog.ChosenPath();
    m_exportEncoding = dialog.Encoding();  // kept for the next export of this run
    view.exportEncoding = m_exportEncoding;
    // Taken only after the last dialog has closed, so the log is not locked while the user
    // decides, and held until the export is written.
    CMutexLock lock(m_core->Log());
    ExportLog(log, view, path.toStdString(), choice == ZoomExportChoice::ZoomedOnly);
}

void CMainView::DropFiles(const QStringList& paths) {
    std::vector<std::string> files;
    for (const QString& p : paths)
        files.push_back(p.toStdString());
    // The paths reach the core as UTF-8, which is what toStdString yields.
    m_core->DropFiles(files);
}

void CMainView::dragEnterEvent(QDragEnterEvent* e) {
    // Any URL is enough to accept the drag; whether it names a local file is sorted out in
    // dropEvent.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainView::dropEvent(QDropEvent* e) {
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    // A drop of web links alone ends here without being accepted. In a mixed drop the local files
    // are kept and the rest is skipped.
    if (paths.isEmpty())
        return;
    e->acceptProposedAction();
    DropFiles(paths);
}

// ---- layout -----------------------------------------------------------------------------

QRect CMainView::TabControlRect(QSize view) {
    // The view less 5 × 4 pixels, never smaller than the form.
    return QRect(0, 0, std::max(view.width() - 5, kMinWidth), std::max(view.height() - 4, kMinHeight));
}

// Where the minimum size does not take over, a view of 805 by 604 gives an area of 800 by 600.
// With a tab bar 30 high, the page area is 800 by 570 below it, and each page gets 796 by 566.
// Both pages share one rectangle, since the tabs show one at a time.
void CMainView::LayOut() {
    const QRect area = TabControlRect(size());
    const int w = area.width();
    const int h = area.height();
    const int barHeight = m_tabs->sizeHint().height();
    m_tabs->setGeometry(0, 0, w, barHeight);
    m_pageArea->setGeometry(0, barHeight, w, h - barHeight);
    // The two pixels left free on each side keep the pages off the frame lines drawn in
    // paintEvent.
    const QRect inner = m_pageArea->rect().adjusted(2, 2, -2, -2);
    m_graph->setGeometry(inner);
    m_info->setGeometry(inner);
}

void CMainView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayOut();
}

void CMainView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // The page's frame below the tabs.
    const QRect frame = m_pageArea->geometry().adjusted(0, 0, -1, -1);
    // Light on the left and top, dark on the bottom and right, makes the page look raised. The
    // dark lines are drawn last and so take the two corners they share with the light ones.
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(frame.topLeft(), frame.bottomLeft());
    p.drawLine(frame.topLeft(), frame.topRight());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(frame.bottomLeft(), frame.bottomRight());
    p.drawLine(frame.topRight(), frame.bottomRight());
}
