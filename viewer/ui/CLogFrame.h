#pragma once
// The log graph page over the system's one log object: paints through the
// renderer into an off-screen image, selects a span with the mouse or the
// zoom dialog, shows the values under the cursor, offers the curve choices in
// its context menu, keeps them under "Settings\LogFrame", and opens the
// correction form on the running log with the right Shift + right Alt
// double-click.

#include "log/CLogFrameCore.h"
#include "report/ReportViewState.h"
#include "viewer/RightModifierKeys.h"
#include "viewer/ZoomLogModel.h"
#include "viewer/ui/CLogGraphRenderer.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class GPopupMenu;
class QMenu;
class QPushButton;

class CLogFrame : public QWidget, public ILogFrameView, public IZoomLogCallback {
    Q_OBJECT
public:
    static inline const QColor kBackground = viewer::colors::kScreenBackground;
    // Page kinds of the tab control's page interface.
    static constexpr int kPageKind = 3;

    // The context menu's entries, in their order.
    enum MenuEntry { kZoomByValue, kShowLcPeak, kShowMin, kShowMax, kShowMean, kShowRolling, kShowPeriod,
                     kShowSession, kShowZoomed, kMenuEntries };
    static const char* MenuText(MenuEntry e);

    explicit CLogFrame(CLogFrameCore& log, QWidget* parent = nullptr);
    ~CLogFrame() override;

    // The whole page picture into any device (screen, printer, image).
    viewer::LogGraphFrame Draw(QPainter& p, const QRect& rect, bool printing, bool preview);

    // View choices.
    void SetVisibleTime(std::uint32_t seconds);
    std::uint32_t VisibleTime() const { return m_state.options.visibleTime; }
    void SetLogWarningLevels(double lmax, double leq, double lcpeak);
    void SetFahrenheit(bool on) { m_fahrenheit = on; }
    bool Fahrenheit() const { return m_fahrenheit; }
    void SetGrid(bool on);
    bool GetGrid() const { return m_state.options.showGrid; }
    const viewer::LogGraphOptions& Options() const { return m_state.options; }
    void SetOptions(const viewer::LogGraphOptions& o);
    // Writes the LogFrame values (the tab view's shut-down).
    bool SaveSettings();

    // The selection, in elapsed seconds.
    const viewer::Selection& CurrentSelection() const { return m_state.selection; }
    // What the printed page draws the graph with.
    const viewer::LogGraphState& GraphState() const { return m_state; }
    // What the report writers read from the view.
    void FillReportView(ReportViewState& view) const;
    // The plot of the latest drawing (empty before the first).
    QRect PlotRect() const;
    // Where the page draws the graph: all of it but the row of the "&Play Audio" button.
    QRect DrawingRect() const;
    const viewer::LogGraphFrame& LastFrame() const { return m_frame; }

    // IZoomLogCallback
    void SetZoom(std::uint32_t from, std::uint32_t to) override;
    // "Zoom by Value": the zoom dialog on the current span.
    void ZoomByValue();

    // The context menu with its states as they are now (for the menu and tests).
    void UpdateMenu(QMenu& menu);
    QMenu* ContextMenu();
    QPushButton* PlayAudioButton() const { return m_playAudio; }
    bool RightKeysHeld() const { return m_keys.BothHeld(); }

    // Runs the correction form: in/out Leq, level correction and uncertainty,
    // true on OK. Tests replace it; the default opens CChangeCorrection.
    using CorrectionEditor = std::function<bool(double&, double&, double&)>;
    void SetCorrectionEditor(CorrectionEditor editor) { m_editCorrections = std::move(editor); }

    // ILogFrameView; the log may ask from another thread.
    void RequestRedraw() override;
    void RefreshInfoTab() override;
    void EndSelection() override;
    void EnablePlayAudio(bool) override {}

signals:
    // The three cursor panes; an empty text keeps the pane as it is.
    void cursorReadout(const QString& time, const QString& leq, const QString& third);
    // The log was reset, started, loaded, finished or corrected.
    void infoPageRefreshRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Invalidate();
    void ToggleOption(MenuEntry e);
    void OpenCorrection();
    bool RunCorrectionForm(double& leq, double& level, double& uncertainty);

    CLogFrameCore& m_log;
    viewer::LogGraphState m_state;
    viewer::LogGraphFrame m_frame;
    bool m_fahrenheit = false;
    QImage m_buffer;
    bool m_dirty = true;

    bool m_dragging = false;
    bool m_redrawHeld = false;
    viewer::Point m_anchor, m_corner;

    viewer::RightModifierKeys m_keys;
    CorrectionEditor m_editCorrections;
    QPushButton* m_playAudio = nullptr;
    std::unique_ptr<GPopupMenu> m_menu;
};
