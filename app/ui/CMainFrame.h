#pragma once
// The main frame: menus with their status-bar prompts and enable/check rules
// (made from the menu table, app/ui/MenuTable.cpp), the main tool bar, the
// six status panes, the dockable meter toolbar and level meter bar, the saved
// window placement and the close guard. Commands it does not answer itself go
// to the main view.

#include "app/CRemoteView.h"
#include "app/CMainViewCore.h"
#include "app/ui/IViewFrame.h"
#include "app/ui/MenuTable.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>

#include <cstdint>
#include <map>
#include <memory>

class CLRDoc;
class CMainView;
class CMeterToolbar;
class CVUBar;
class QToolBar;
class QTimer;

// "Kalvora Beta, Version 1.00", the build date and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    static QString VersionLine();
    static QString BuildDateLine();
};

class CMainFrame : public QMainWindow, public IViewFrame {
    Q_OBJECT
public:
    CMainFrame(CLRDoc& doc, CMainViewCore::Options options, IViewForms* forms = nullptr);
    ~CMainFrame() override;

    CMainView& View() { return *m_view; }
    CMeterToolbar& MeterToolbar() override { return *m_meterToolbar; }
    CVUBar& LevelMeterBar() override { return *m_vuBar; }
    QToolBar& MainToolBar() { return *m_toolBar; }
    QToolBar& MeterToolBarHolder() { return *m_meterBar; }
    QAction* Action(unsigned id) const;
    QLabel* PaneLabel(Pane pane) const { return m_panes[pane]; }
    void SetPaneText(Pane pane, const QString& text) override;
    void SetFrameTitle(const QString& title) override { setWindowTitle(title); }
    QString PaneText(Pane pane) const;

    // Enable/check state of a command as the menu and tool bar show it.
    struct CommandState {
        bool enabled = true;
        bool checked = false;
        QString reason;  // why a greyed command is greyed: a line of its tooltip
    };
    CommandState CommandUI(unsigned id) const;
    void UpdateCommandUI();
    // Routes a command to its handler: the frame's own, otherwise the main view's.
    void OnCommand(unsigned id);

    // The saved placement, as read at construction and kept since.
    const std::int32_t* WindowRect() const { return m_rect; }
    bool SavedMaximized() const { return m_maximized; }
    bool PlacementReady() const { return m_placementReady; }
    void SavePlacement();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBars();
    void CreateStatusBar();
    // Serves the live view as the settings say; the status bar shows its address.
    void ApplyRemoteView(const RemoteViewSettings& settings, bool quiet);
    void OpenRemoteView();
    void LoadPlacement();
    void ApplyPlacement();
    void RecordRect();
    void ApplyLevelMeterPlacement();
    void RecordLevelMeterPlacement();
    QAction* MakeAction(const menu::Entry& entry);
    bool BarShown(unsigned id) const;  // the check mark of a menu::State::Bar command

    CLRDoc& m_doc;
    CMainView* m_view = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolBar* m_meterBar = nullptr;
    CMeterToolbar* m_meterToolbar = nullptr;
    CVUBar* m_vuBar = nullptr;
    QLabel* m_panes[kPaneCount] = {};
    std::map<unsigned, QAction*> m_actions;
    QTimer* m_idle = nullptr;
    std::unique_ptr<CRemoteView> m_remote;  // the live view on the network, on the view's session
    QLabel* m_remotePane = nullptr;
    bool m_levelMeterVisible = true;
    bool m_meterToolbarVisible = true;
    std::int32_t m_rect[4] = {0, 0, 0, 0};
    // The level meter's bar: floating (0/1), dock area (Qt::DockWidgetArea),
    // floating rectangle (left, top, right, bottom) and docked width or height.
    std::int32_t m_meterPlace[7] = {0, Qt::RightDockWidgetArea, 0, 0, 0, 0, 0};
    bool m_maximized = false;
    bool m_placementReady = false;
    bool m_placementSaved = false;
};
