#pragma once
// The main view: the widget over the controller core. It holds the tab control
// with the log graph and log information pages, maps the core's event queue
// and its reading timer onto the Qt event loop, presents what the core shows
// (title, status panes, tabs) and forwards the user's commands and drops.

#include "app/CMainViewCore.h"
#include "report/ReportViewState.h"

#include <QWidget>

#include <map>
#include <memory>

class CLRDoc;
class IViewFrame;
#include "viewer/ui/CLogInfoFrame.h"

class CLogFrame;
class CSTabCtrl;
class CMeterToolbar;
class CZoomedWindow;
class CEMailNotifierSetupDlg;
class QPrinter;
class QPrintPreviewDialog;
class QPainter;

// The tooltip of the weighting list while slave mode keeps it greyed.
inline constexpr const char* kSlaveModeWeightingTip =
    "Slave mode is on: the weighting is the device's own and cannot be changed here (Setup > Slave Mode).";
// The tooltip line of Calibrate Microphone while slave mode keeps it greyed.
inline constexpr const char* kSlaveModeCalibrationTip =
    "Slave mode is on: the device's calibration is its own and cannot be changed here (Setup > Slave Mode).";

class CMainView : public QWidget, public IMainViewShell, public IViewTimer, public ILogInfoHost {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 455;
    static constexpr int kMinHeight = 424;

    // `forms` may be null (the forms are then cancelled); it must outlive the view.
    CMainView(IViewFrame& frame, CLRDoc& doc, CMainViewCore::Options options, IViewForms* forms,
              QWidget* parent = nullptr);
    ~CMainView() override;

    CMainViewCore& Core() { return *m_core; }
    CSTabCtrl& Tabs() { return *m_tabs; }
    CLogFrame& GraphPage() { return *m_graph; }
    CLogInfoFrame& InfoPage() { return *m_info; }
    CZoomedWindow& SplWindow() { return *m_spl; }
    CEMailNotifierSetupDlg* EmailSetup() { return m_emailSetup; }

    // The first showing: settings are loaded, the reading starts or the device form opens.
    void OnInitialUpdate();
    // A command routed from the frame; false when the view does not handle it.
    bool OnCommand(unsigned id);
    struct CommandState {
        bool enabled = true;
        bool checked = false;
        bool checkable = false;
        const char* disabledReason = nullptr;  // shown with the tooltip while greyed
    };
    // Enable and check rules of the commands the view handles.
    bool CommandUI(unsigned id, CommandState& state) const;
    void DropFiles(const QStringList& paths);
    int CurrentTab() const;
    // Where the tab control goes in a view of this size.
    static QRect TabControlRect(QSize viewSize);

    // IMainViewShell
    void SetWindowTitle(const std::string& title) override;
    void ShowCorrectionState(const std::string& text) override;
    void ShowEmailStatus(const std::string& text) override;
    void SelectLogGraphTab() override;
    void ClearCursorPanes() override;
    void EnableWeightingBox(bool enable) override;
    void WarningLevelsChanged(const WarningLevelSet& levels) override;
    void SetGraphSpan(std::uint32_t seconds) override;
    void SetFahrenheit(bool fahrenheit) override;
    void SetWaitCursor(bool wait) override;
    void ShowDeviceStatus(const std::string& text) override;
    void ShowSplWindow(bool show) override;
    bool IsSplWindowVisible() const override;

    // IViewTimer
    bool StartTimer(unsigned id, unsigned periodMs) override;
    void KillTimer(unsigned id) override;

    // ILogInfoHost (the log information page)
    void TemperatureUnitChanged(bool fahrenheit) override;
    void ApplyWarningLevels() override { m_core->ApplyWarningLevels(); }
    bool RunGuidelineForm(std::uint32_t guideline) override;

    QSize sizeHint() const override { return {kMinWidth + 5, kMinHeight + 4}; }

    // The printout: its comment (the "Print Comment" setting), the printer with
    // the kept page set-up, and the page drawn on any device of the given resolution.
    std::string& PrintComment() { return m_core->Settings().printComment; }
    QPrinter& Printer();
    void PaintReportPage(QPainter& painter, const QRect& page, double dpiX, double dpiY, bool preview);
    // The preview window while it is open (tests).
    QPrintPreviewDialog* PrintPreview() const { return m_preview; }

signals:
    // After each reading the core handed to the displays (for the frame's idle update and tests).
    void readingShown();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ExportLogCommand();
    void EmailNotificationCommand();
    void PublishingCommand();
    void ShowPublishingStatus();  // the status bar's publishing pane, once a second
    void CommentCommand();
    void PrintCommand();
    void PrintPreviewCommand();
    void PrintSetupCommand();
    void ExportPdfCommand();
    void KeepPageSetup();
    // The page's view of the shown log, with the main view's comment and unit.
    ReportViewState PrintView() const;
    void LayOut();
    void WireMeterToolbar(CMeterToolbar& toolbar);

    // The meter toolbar as the core sees it: the bar's not-logging state opens
    // both lists, but the weighting list stays closed in slave mode.
    class ToolbarPresenter : public IMeterToolbar {
    public:
        ToolbarPresenter(CMeterToolbar& bar, const CMainViewCore*& core) : m_bar(bar), m_core(core) {}
        void SetElapsedText(const std::string& text) override;
        void SetWeightingIndex(std::uint32_t index) override;
        void SetTimeWeighting(bool fast) override;
        void SetLogging(bool logging) override;
        void ShowScheduledStart(int image) override;

    private:
        CMeterToolbar& m_bar;
        const CMainViewCore*& m_core;
    };
    // What the SPL window asks of the view.
    class SplOwner;
    std::unique_ptr<SplOwner> m_splOwner;
    std::unique_ptr<CZoomedWindow> m_spl;

    const CMainViewCore* m_coreView = nullptr;
    std::unique_ptr<ToolbarPresenter> m_toolbar;

    IViewFrame& m_frame;
    CLRDoc& m_doc;
    std::unique_ptr<CMainViewCore> m_core;
    CSTabCtrl* m_tabs = nullptr;
    QWidget* m_pageArea = nullptr;
    CLogFrame* m_graph = nullptr;
    CLogInfoFrame* m_info = nullptr;
    CEMailNotifierSetupDlg* m_emailSetup = nullptr;  // one for the program, made on first use
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewDialog* m_preview = nullptr;
    std::map<int, unsigned> m_timers;  // Qt timer id → core timer id
    int m_waitDepth = 0;
    bool m_initialUpdateDone = false;
    std::uint64_t m_shownReadings = 0;
    ExportEncoding m_exportEncoding = ExportEncoding::Windows1252;
};
