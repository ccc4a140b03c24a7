#pragma once
// The SPL window: a top-level window of large digits, to be read across the
// room. CZoomedWindow holds what it shows (the readings the statistics pass
// on, the layout, the colours, the warning levels, the title) and the
// settings it keeps; its widget only paints through the renderer and turns
// mouse, keys and the popup menu into commands. The remaining-Leq calculator
// is the system's one, owned by the main view's core and shared with it.

#include "display/DisplayInterfaces.h"
#include "display/StaleWatch.h"
#include "measure/SplWindowSettings.h"
#include "measure/ui/CSplRenderer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CRemainingLEQ;
class CRemLeqPanel;
class GPopupMenu;
struct SettingsRecord;
class CZoomedWindow;

// What the window asks of the main view.
class ISplWindowOwner {
public:
    virtual ~ISplWindowOwner() = default;
    // Closing the window only hides it (WM_CLOSE_SPL_WINDOW).
    virtual void RequestCloseSplWindow() = 0;
    // ResetPeaks of the statistics, holds only.
    virtual void ResetSplPeaks(bool clearPeakWindow) = 0;
    // The main settings the remaining-Leq dialog reads and stores its periods in.
    virtual SettingsRecord& SplSettingsRecord() = 0;
};

class CSplWindow : public QWidget {
    Q_OBJECT
public:
    explicit CSplWindow(CZoomedWindow& owner);
    ~CSplWindow() override;
    CSplRenderer& Renderer() { return m_renderer; }
    CRemLeqPanel* Panel() const { return m_panel; }
    GPopupMenu* PopupMenu() const { return m_menu.get(); }
    // Places the panel where the last picture left room for it.
    void PlacePanel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildMenu(QMenu& menu);
    void Remember();

    CZoomedWindow& m_owner;
    CSplRenderer m_renderer;
    CRemLeqPanel* m_panel = nullptr;
    std::unique_ptr<GPopupMenu> m_menu;
    bool m_pressed = false;
    int m_staleTimer = 0;
};

class CZoomedWindow : public ISplWindow {
public:
    // Takes its settings from `stored` (read with the main view's settings)
    // and writes them back there and to the settings store when destroyed.
    CZoomedWindow(CRemainingLEQ& calculator, SplWindowSettings& stored);
    virtual ~CZoomedWindow();
    CZoomedWindow(const CZoomedWindow&) = delete;
    CZoomedWindow& operator=(const CZoomedWindow&) = delete;

    // Creates the window hidden; `owner` receives the close request.
    bool Create(ISplWindowOwner* owner);
    void Show(bool visible);
    bool IsVisible() const;
    // Saves the settings and destroys the window; once only, while the calculator exists.
    void Destroy();
    CSplWindow* Window() const { return m_window; }

    // ISplWindow
    void SetReadings(const SplReadings& readings) override;
    void SetNameAndLocation(const std::string& name, const std::string& location) override;

    void SetWarningLevels(double lcPeak, double max, double leq);
    // Where the "May Play" and "Window Left" items read the live compliance
    // evaluation; asked at every picture (none: they show dashes).
    void SetComplianceSource(std::function<spl::ComplianceView()> source) { m_compliance = std::move(source); }
    void SetTitleParts(const std::string& first, const std::string& second);
    static std::string Title(const std::string& first, const std::string& second);
    std::string Title() const { return Title(m_title[0], m_title[1]); }

    // Commands of the popup menu, the button and the R key.
    void ResetPeaks();
    void SetColourChoice(std::uint32_t choice);
    void SetShowRemaining(bool show);
    void SetShowControls(bool show);
    void SetAlwaysOnTop(bool onTop);
    // The whole screen the window is on, without frame (F11, the popup menu);
    // leaving it (F11 again, Esc) goes back to the window as it was.
    void SetFullScreen(bool on);
    bool IsFullScreen() const;
    void RemainingLeqProperties();
    void LayoutProperties();
    void SetLayout(const spl::Layout& layout);

    // What the picture shows now.
    SplDrawState DrawState() const;
    const SplWindowSettings& Settings() const { return m_settings; }
    const SplReadings& Readings() const { return m_readings; }
    CRemainingLEQ& Calculator() { return m_calculator; }
    bool ResetHover() const { return m_hover; }
    void SetResetHover(bool hover);
    // No reading for 3 s (two reading periods when they are longer): the values
    // are shown greyed under "NO DATA".
    bool IsStale() const;
    void SetStaleAfter(qint64 ms) { m_stale.SetLimit(ms); }
    // A window rectangle moved and if need be shrunk to lie wholly inside `screen`.
    static QRect FitOnScreen(const QRect& window, const QRect& screen);
    // Remembers the window's normal rectangle and the maximized flag.
    void RememberPlacement(const QRect& normal, bool maximized, bool normalState);
    void Repaint();

private:
    friend class CSplWindow;
    void RestorePlacement();

    CRemainingLEQ& m_calculator;
    SplWindowSettings& m_stored;
    SplWindowSettings m_settings;
    SplReadings m_readings;
    double m_lcPeakWarning = 135.0, m_maxWarning = 105.0, m_leqWarning = 99.0;
    std::string m_title[2];
    ISplWindowOwner* m_owner = nullptr;
    QPointer<CSplWindow> m_window;
    CStaleWatch m_stale;
    bool m_hover = false;
    bool m_placed = false;
    bool m_fullScreen = false;
    bool m_maximizedBeforeFullScreen = false;
    QRect m_normalBeforeFullScreen;
    std::function<spl::ComplianceView()> m_compliance;
    bool m_destroyed = false;
};
