/*
 * Runs one top-level window of large SPL digits: CZoomedWindow holds readings, warning levels,
 * title and settings, and CSplWindow turns Qt events into calls on it. A setter changes the state
 * and asks for a repaint; paintEvent then pulls a complete DrawState from the owner, draws it, and
 * places the control panel by the geometry the drawing left behind. That same geometry answers the
 * mouse tests for the reset button. Create comes first, then Show; Destroy copies the calculator's
 * values into the settings, saves them and deletes the window, after which Create makes no other.
 */
#include "measure/ui/CZoomedWindow.h"

#include "display/ui/GPopupMenu.h"
#include "measure/CRemainingLEQ.h"
#include "measure/ui/CRemLeqPanel.h"
#include "measure/ui/CRemainingLeqDlg.h"
#include "measure/ui/CSPLWndLayout.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>

// ---- the widget -----------------------------------------------------------------------------

CSplWindow::CSplWindow(CZoomedWindow& owner) : QWidget(nullptr, Qt::Window), m_owner(owner) {
    setObjectName("SplWindow");
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    resize(800, 450);
    m_panel = new CRemLeqPanel(owner.Calculator(), [this] { update(); }, this);
    m_panel->hide();
    m_menu = std::make_unique<GPopupMenu>(this, [this](QMenu& m) { BuildMenu(m); });
    // Brings the check marks in line with the settings. Entries are found by their exact text,
    // ampersands and tab included, so a text changed in BuildMenu has to be changed here as well
    // or its mark stops following.
    m_menu->SetAboutToOpen([this](QMenu& m) {
        const SplWindowSettings& s = m_owner.Settings();
        for (QAction* a : m.actions()) {
            const QString t = a->text();
            if (t == "&Show Remaining Leq")
                a->setChecked(s.showRemaining);
            else if (t == "Show Remaining Leq &Controls") {
                a->setChecked(s.showControls);
                a->setEnabled(s.showRemaining);
            } else if (t == "&Blue")
                a->setChecked(s.colourChoice == 0);
            else if (t == "&Dark Blue")
                a->setChecked(s.colourChoice == 1);
            else if (t == "&Green")
                a->setChecked(s.colourChoice == 2);
            else if (t == "&Always On Top")
                a->setChecked(s.alwaysOnTop);
            else if (t == "&Full Screen\tF11")
                a->setChecked(m_owner.IsFullScreen());
        }
    });
    // Greys the values once the readings stop.
    m_staleTimer = startTimer(500);
}

// Defined here because the header only declares GPopupMenu, and unique_ptr needs the whole type to
// delete it.
CSplWindow::~CSplWindow() = default;

// Toggles negate the owner's current setting, not the action's own check mark. The three colours
// form no action group; a single one is marked because the handler set in the constructor compares
// each with colourChoice.
void CSplWindow::BuildMenu(QMenu& m) {
    const auto add = [&m](const char* text, bool checkable, std::function<void()> run) {
        QAction* a = m.addAction(QString::fromUtf8(text));
        a->setCheckable(checkable);
        QObject::connect(a, &QAction::triggered, &m, [run = std::move(run)] { run(); });
    };
    add("&Remaining Leq Properties", false, [this] { m_owner.RemainingLeqProperties(); });
    add("&Show Remaining Leq", true, [this] { m_owner.SetShowRemaining(!m_owner.Settings().showRemaining); });
    add("Show Remaining Leq &Controls", true, [this] { m_owner.SetShowControls(!m_owner.Settings().showControls); });
    m.addSeparator();
    add("&Blue", true, [this] { m_owner.SetColourChoice(0); });
    add("&Dark Blue", true, [this] { m_owner.SetColourChoice(1); });
    add("&Green", true, [this] { m_owner.SetColourChoice(2); });
    m.addSeparator();
    add("&Layout Properties", false, [this] { m_owner.LayoutProperties(); });
    add("&Always On Top", true, [this] { m_owner.SetAlwaysOnTop(!m_owner.Settings().alwaysOnTop); });
    add("&Full Screen\tF11", true, [this] { m_owner.SetFullScreen(!m_owner.IsFullScreen()); });
}

void CSplWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_renderer.Draw(p, rect(), m_owner.DrawState());
    PlacePanel();
}

// Also called by the owner's setters between paints, when it works from the last picture's
// geometry. An empty rectangle there means no room for the controls.
void CSplWindow::PlacePanel() {
    const SplWindowSettings& s = m_owner.Settings();
    const QRect at = m_renderer.Geometry().panel;
    if (!s.showRemaining || !s.showControls || at.isEmpty()) {
        m_panel->hide();
        return;
    }
    // The controls' text grows with the window's lines, so they stay readable beside them.
    const int px = std::max(9, at.height() * 11 / 20);
    // Room 40 pixels high gives 40 * 11 / 20 = 22; room 10 high gives 5, raised to 9. Font and
    // geometry are set only when they differ, since this runs inside paintEvent and a needless
    // change could ask for yet another paint.
    if (m_panel->font().pixelSize() != px) {
        QFont f = m_panel->font();
        f.setPixelSize(px);
        m_panel->setFont(f);
    }
    const QSize hint = m_panel->sizeHint();
    // A panel taller than its room is centred on it: room at top 100, 30 high, with a hint of 40
    // gives top 100 + (30 - 40) / 2 = 95. The width is cut to the room instead.
    const int h = std::max(hint.height(), at.height());
    QRect place(at.left(), at.top() + (at.height() - h) / 2, std::min(hint.width(), at.width()), h);
    if (m_panel->geometry() != place)
        m_panel->setGeometry(place);
    m_panel->show();
}

void CSplWindow::mouseMoveEvent(QMouseEvent* e) {
    m_owner.SetResetHover(m_renderer.Geometry().resetButton.contains(e->position().toPoint()));
}

// No move event reports the pointer leaving the window, so the highlight is cleared here.
void CSplWindow::leaveEvent(QEvent*) { m_owner.SetResetHover(false); }

void CSplWindow::mousePressEvent(QMouseEvent* e) {
    m_pressed = e->button() == Qt::LeftButton && m_renderer.Geometry().resetButton.contains(e->position().toPoint());
}

// The reset needs press and release both on the button; sliding off before letting go cancels it.
void CSplWindow::mouseReleaseEvent(QMouseEvent* e) {
    const bool on = m_renderer.Geometry().resetButton.contains(e->position().toPoint());
    if (m_pressed && e->button() == Qt::LeftButton && on)
        m_owner.ResetPeaks();
    m_pressed = false;
}

void CSplWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F11 && !e->isAutoRepeat()) {
        m_owner.SetFullScreen(!m_owner.IsFullScreen());
        return;
    }
    if (e->key() == Qt::Key_Escape && m_owner.IsFullScreen()) {
        m_owner.SetFullScreen(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

void CSplWindow::keyReleaseEvent(QKeyEvent* e) {
    // A held R also sends repeated releases; skipping them makes one press reset once.
    if (e->key() == Qt::Key_R && !e->isAutoRepeat()) {
        m_owner.ResetPeaks();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void CSplWindow::contextMenuEvent(QContextMenuEvent* e) { m_menu->Show(e->pos()); }

void CSplWindow::closeEvent(QCloseEvent* e) {
    // The window lives as long as the program; closing hides it through its owner.
    e->ignore();
    if (m_owner.m_owner)
        m_owner.m_owner->RequestCloseSplWindow();
    else
        hide();
}

void CSplWindow::Remember() {
    const Qt::WindowStates st = windowState();
    // Both are asked because the owner's flag is set before Qt changes the state, and events may
    // arrive in between.
    if (st.testFlag(Qt::WindowFullScreen) || m_owner.IsFullScreen())
        return;  // the place to go back to stays as it was
    // Maximized or minimized, the geometry is not the normal one; the last argument is then false
    // and the owner takes just the maximized flag.
    m_owner.RememberPlacement(geometry(), st.testFlag(Qt::WindowMaximized),
                              !st.testFlag(Qt::WindowMaximized) && !st.testFlag(Qt::WindowMinimized) &&
                                  !st.testFlag(Qt::WindowFullScreen));
}

void CSplWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    Remember();
}

void CSplWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Remember();
}

void CSplWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        Remember();
}

void CSplWindow::timerEvent(QTimerEvent* e) {
    if (e->timerId() != m_staleTimer)
        return QWidget::timerEvent(e);
    static_cast<void>(e);
    // The property holds what the last picture showed and reads as false until first set.
    // Comparing with it gives one repaint at a change instead of one every half second.
    const bool stale = m_owner.IsStale();
    if (stale != property("stale").toBool()) {
        setProperty("stale", stale);
        update();
    }
}

// ---- the owner ------------------------------------------------------------------------------

CZoomedWindow::CZoomedWindow(CRemainingLEQ& calculator, SplWindowSettings& stored)
    : m_calculator(calculator), m_stored(stored), m_settings(stored) {
    m_readings.weighting = 6;
    m_readings.peakWeighting = 6;
}

// Returns at once if Destroy was called before; otherwise the calculator and the stored settings,
// both held by reference, must still exist.
CZoomedWindow::~CZoomedWindow() { Destroy(); }

// A second call keeps the existing window and just changes the owner. After Destroy it returns
// false for good.
bool CZoomedWindow::Create(ISplWindowOwner* owner) {
    m_owner = owner;
    if (m_destroyed)
        return false;
    if (m_window)
        return true;
    m_window = new CSplWindow(*this);
    m_window->setWindowTitle(QString::fromStdString(Title()));
    if (m_settings.alwaysOnTop)
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return true;
}

void CZoomedWindow::Show(bool visible) {
    if (!m_window)
        return;
    if (!visible) {
        m_window->hide();
        return;
    }
    if (!m_placed) {
        m_placed = true;
        RestorePlacement();
    }
    // RestorePlacement may have set the maximized state already, and show() keeps it;
    // showMaximized covers a hidden window without that state while the settings still ask for it.
    if (m_settings.maximized && m_window->isHidden() && !m_window->isMaximized())
        m_window->showMaximized();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool CZoomedWindow::IsVisible() const { return m_window && m_window->isVisible(); }

// The size is cut first, so the upper bound of each clamp cannot fall below the lower one, which
// std::clamp does not allow. QRect's right() is the last column inside, hence the + 1: on a screen
// 1920 wide at 0, a window 400 wide at 1800 moves to 1919 + 1 - 400 = 1520.
QRect CZoomedWindow::FitOnScreen(const QRect& window, const QRect& screen) {
    if (screen.isEmpty())
        return window;
    QRect r(window.topLeft(), window.size().boundedTo(screen.size()));
    r.moveLeft(std::clamp(r.left(), screen.left(), screen.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), screen.top(), screen.bottom() + 1 - r.height()));
    return r;
}

// Runs while the window is hidden, so RememberPlacement ignores the geometry changes made here and
// the saved values survive.
void CZoomedWindow::RestorePlacement() {
    spl::Rect r;
    if (m_settings.StoredPlace(r)) {
        const QRect saved(r.l, r.t, r.Width(), r.Height());
        // A place on a screen that is no longer there would hide the window.
        if (QGuiApplication::screenAt(saved.center()))
            m_window->setGeometry(saved);
    }
    if (m_settings.maximized)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    // Wholly on the screen it opens on, none of it cut off at an edge.
    QScreen* screen = QGuiApplication::screenAt(m_window->geometry().center());
    if (!screen)
        screen = m_window->screen();
    if (screen)
        m_window->setGeometry(FitOnScreen(m_window->geometry(), screen->availableGeometry()));
}

// Kept here, not read from the window: without a window manager the platform
// may never report the full-screen state.
bool CZoomedWindow::IsFullScreen() const { return m_window && m_fullScreen; }

// The flag changes before the Qt calls, because the move and resize events they cause reach
// Remember, which must not store the full-screen rectangle.
void CZoomedWindow::SetFullScreen(bool on) {
    if (!m_window || on == IsFullScreen())
        return;
    m_fullScreen = on;
    if (on) {
        m_maximizedBeforeFullScreen = m_window->isMaximized();
        m_normalBeforeFullScreen = m_window->geometry();
        QScreen* screen = m_window->screen();
        m_window->showFullScreen();
        // Without a window manager to do it, the window takes the screen itself.
        if (screen)
            m_window->setGeometry(screen->geometry());
    } else if (m_maximizedBeforeFullScreen) {
        m_window->showMaximized();
    } else {
        m_window->showNormal();
        // After the state change has settled, or the platform puts back the full-screen size.
        const QRect normal = m_normalBeforeFullScreen;
        m_window->setGeometry(normal);
        // The window is both the timer's context and a guarded pointer, so nothing happens if it
        // has been deleted; the test skips a window that went full screen again meanwhile.
        QTimer::singleShot(0, m_window.data(), [w = m_window, normal] {
            if (w && !w->isFullScreen())
                w->setGeometry(normal);
        });
    }
}

void CZoomedWindow::RememberPlacement(const QRect& normal, bool maximized, bool normalState) {
    if (!m_window || !m_window->isVisible())
        return;
    // Stored with exclusive right and bottom edges: a window at left 100 and 800 wide has right()
    // 899 and is stored as 100 and 900.
    if (normalState) {
        m_settings.windowRect[0] = normal.left();
        m_settings.windowRect[1] = normal.top();
        m_settings.windowRect[2] = normal.right() + 1;
        m_settings.windowRect[3] = normal.bottom() + 1;
    }
    m_settings.maximized = maximized;
}

// The order matters: the calculator's values go into the settings, then the settings to the
// caller's record and the store, and the window goes last. The flag makes a second call, such as
// the destructor's, return at once.
void CZoomedWindow::Destroy() {
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_settings.TakeRemaining(m_calculator);
    m_settings.remainingRead = true;
    m_stored = m_settings;
    SaveSplWindowSettings(m_settings);
    if (m_window) {
        delete m_window.data();
        m_window = nullptr;
    }
}

// update() only queues a paint, so several setters in a row can share one picture. A hidden window
// needs none, as showing it paints from the current state.
void CZoomedWindow::Repaint() {
    if (m_window && m_window->isVisible())
        m_window->update();
}

void CZoomedWindow::SetReadings(const SplReadings& r) {
    m_readings = r;
    m_stale.Reading();
    if (m_window)
        m_window->setProperty("stale", false);
    Repaint();
}

bool CZoomedWindow::IsStale() const { return m_stale.IsStale(); }

void CZoomedWindow::SetWarningLevels(double lcPeak, double max, double leq) {
    m_lcPeakWarning = lcPeak;
    m_maxWarning = max;
    m_leqWarning = leq;
    Repaint();
}

// A second part without a first is dropped: A and B give [A, B], A alone gives [A], B alone the
// plain base.
std::string CZoomedWindow::Title(const std::string& first, const std::string& second) {
    const std::string base = "Kalvora : SPL";
    if (!first.empty() && !second.empty())
        return base + " [" + first + ", " + second + "]";
    if (!first.empty())
        return base + " [" + first + "]";
    return base;
}

// Works before Create as well, which reads the parts through Title(). At most 255 bytes of each
// are kept.
void CZoomedWindow::SetTitleParts(const std::string& first, const std::string& second) {
    m_title[0] = first.substr(0, 255);
    m_title[1] = second.substr(0, 255);
    if (m_window)
        m_window->setWindowTitle(QString::fromStdString(Title()));
}

void CZoomedWindow::SetNameAndLocation(const std::string& name, const std::string& location) {
    SetTitleParts(name, location);
}

// Built anew at each paint, so the compliance source is called and staleness judged for that very
// picture.
SplDrawState CZoomedWindow::DrawState() const {
    SplDrawState s;
    s.items.readings = m_readings;
    s.items.lcPeakWarning = m_lcPeakWarning;
    s.items.maxWarning = m_maxWarning;
    s.items.leqWarning = m_leqWarning;
    s.items.remaining = spl::Snapshot(m_calculator);
    if (m_compliance)
        s.items.compliance = m_compliance();
    s.layout = m_settings.layout;
    s.scheme = m_settings.colourChoice;
    s.showRemaining = m_settings.showRemaining;
    s.showControls = m_settings.showControls;
    s.resetHover = m_hover;
    s.stale = IsStale();
    if (m_window)
        s.dpi = m_window->logicalDpiY();
    return s;
}

void CZoomedWindow::SetResetHover(bool hover) {
    if (hover == m_hover)
        return;
    m_hover = hover;
    Repaint();
}

void CZoomedWindow::ResetPeaks() {
    if (m_owner)
        m_owner->ResetSplPeaks(false);
    Repaint();
}

void CZoomedWindow::SetColourChoice(std::uint32_t choice) {
    m_settings.colourChoice = choice <= SplWindowSettings::kMaxColour ? choice : 0;
    Repaint();
}

// The panel is placed at once from the last picture's geometry. If that had no room for it, the
// queued paint places it again with the new one.
void CZoomedWindow::SetShowRemaining(bool show) {
    m_settings.showRemaining = show;
    if (m_window)
        m_window->PlacePanel();
    Repaint();
}

void CZoomedWindow::SetShowControls(bool show) {
    m_settings.showControls = show;
    if (m_window) {
        m_window->Panel()->Refresh();
        m_window->PlacePanel();
    }
    Repaint();
}

void CZoomedWindow::SetAlwaysOnTop(bool onTop) {
    m_settings.alwaysOnTop = onTop;
    if (!m_window)
        return;
    // Changing the flag re-creates the native window: keep its place and size.
    const QRect g = m_window->geometry();
    // Qt hides a window whose flags change, so visibility is read before and restored after.
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    m_window->setGeometry(g);
    if (visible)
        m_window->show();
}

void CZoomedWindow::SetLayout(const spl::Layout& layout) {
    m_settings.layout = layout;
    Repaint();
}

void CZoomedWindow::RemainingLeqProperties() {
    if (!m_owner)
        return;
    CRemainingLeqDlg dlg(m_calculator, m_owner->SplSettingsRecord(), [this] { m_owner->ResetSplPeaks(true); },
                         m_window);
    // exec() runs its own event loop: readings and paints go on, and the window may be gone when
    // it returns, hence the check.
    if (dlg.exec() == QDialog::Accepted) {
        if (m_window)
            m_window->Panel()->Refresh();
        Repaint();
    }
}

void CZoomedWindow::LayoutProperties() {
    CSPLWndLayout dlg(m_settings.layout, [this](const spl::Layout& l) { SetLayout(l); }, m_window);
    if (dlg.exec() == QDialog::Accepted)
        Repaint();
}
