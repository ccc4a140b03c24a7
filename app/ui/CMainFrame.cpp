/*
 * Builds the main window around the view and routes its commands. Each entry of the menu table
 * becomes one action, which menus, tool bars and shortcuts share; a triggered action arrives in
 * OnCommand, which handles the frame's own commands and passes the rest to the view if CommandUI
 * allows them. A timer keeps the actions' state current between commands. The window's and level
 * meter's places are loaded first, applied through a posted event once the frame is built, noted
 * as they change, and saved in the destructor.
 */
#include "app/ui/CMainFrame.h"

#include "base/SettingsEntries.h"
#include "app/ui/CLRDoc.h"
#include "app/ui/CMainView.h"
#include "app/ui/CRemoteViewDlg.h"
#include "viewer/ui/CComplianceWindow.h"
#include "display/ui/CMeterToolbar.h"
#include "display/ui/CVUDlg.h"
#include "res/ui/AppIcon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// Posted by the constructor and handled in event(), so that the stored placement is applied from
// the event loop to a frame that is complete.
const QEvent::Type kPlacementEvent = static_cast<QEvent::Type>(QEvent::User + 0x10);

// Where the level meter's bar was, under RegKey::Main beside "Window Rect".
constexpr const char* kLevelMeterPlacement = "Level Meter Placement";
// The tooltip an action was made with; a greyed command adds its reason to it.
constexpr const char* kOwnToolTip = "kalvoraOwnToolTip";

// A status pane as wide as its sizing text while there is room. An empty one
// gives its room to the message pane, which comes first.
class CStatusPane : public QLabel {
public:
    CStatusPane(const QString& sizing, QWidget* parent) : QLabel(parent) {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
        // Measured in the pane's own font, with 10 pixels to spare for the frame and margins.
        m_width = fontMetrics().horizontalAdvance(sizing) + 10;
    }
    QSize sizeHint() const override {
        QSize s = QLabel::sizeHint();
        s.setWidth(std::max(s.width(), m_width));
        return s;
    }
    QSize minimumSizeHint() const override {
        QSize s = QLabel::minimumSizeHint();
        // The full width is a minimum only while there is text. An empty pane keeps the label's
        // small minimum, so the layout may squeeze it when the window gets narrow.
        if (!text().isEmpty())
            s.setWidth(std::max(s.width(), m_width));
        return s;
    }

private:
    int m_width = 0;
};

// The tool bar's pictures, 16 × 16, drawn here so no image files are needed.
QIcon ToolIcon(unsigned id) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(40, 40, 40), paper(255, 255, 255), blue(0, 0, 160);
    switch (id) {
    case FrameCommand::Copy:  // copy: two sheets
        p.setPen(ink);
        p.setBrush(paper);
        // With a one-pixel pen drawRect covers one pixel more than the size given. The second
        // sheet, 8 × 10 at 6, 4, therefore ends at column 14 and row 14, still inside the picture.
        p.drawRect(1, 1, 8, 10);
        p.drawRect(6, 4, 8, 10);
        break;
    case FrameCommand::Print:  // print: a printer with its sheet
        p.setPen(ink);
        p.setBrush(paper);
        p.drawRect(4, 1, 8, 5);
        p.setBrush(QColor(190, 190, 190));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(paper);
        p.drawRect(4, 10, 8, 5);
        break;
    case FrameCommand::PrintPreview:  // preview: a sheet and a lens
        p.setPen(ink);
        p.setBrush(paper);
        p.drawRect(1, 1, 9, 13);
        // Smoothing is switched on for the round lens and its slanted handle; the straight edges
        // before it stay sharp without it.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QPointF(10, 8), 3.5, 3.5);
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(12.5, 10.5), QPointF(15, 13));
        break;
    case FrameCommand::HelpTopics: {  // help
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(blue);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "?");
        break;
    }
    case ViewCommand::SplWindow: {  // SPL window: large digits
        p.setPen(ink);
        p.setBrush(QColor(0, 0, 96));
        p.drawRect(0, 2, 15, 11);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(QColor(120, 255, 120));
        p.drawText(QRect(0, 2, 16, 12), Qt::AlignCenter, "88");
        break;
    }
    case ViewCommand::ShowCorrectedToolbar: {  // show correction
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(QColor(160, 0, 0));
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8("\u00B1"));
        break;
    }
    // An id without a drawing gets a fully transparent picture.
    default: break;
    }
    return QIcon(pm);
}

}  // namespace

// ---- About box ----------------------------------------------------------------------

QString CAboutDlg::VersionLine() { return QStringLiteral("Kalvora Beta, Version %1").arg("1.00"); }
// __DATE__ is the day this source file was compiled. A build that does not compile it again keeps
// the earlier date.
QString CAboutDlg::BuildDateLine() { return QStringLiteral("Build date:  %1").arg(QStringLiteral(__DATE__)); }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Kalvora");
    auto* outer = new QVBoxLayout(this);
    // Made without a parent: the outer layout takes it over in addLayout, and the dialog owns the
    // labels.
    auto* row = new QHBoxLayout;
    outer->addLayout(row);
    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    icon->setPixmap(res::AppIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto* layout = new QVBoxLayout;
    row->addLayout(layout);
    auto* version = new QLabel(VersionLine(), this);
    version->setObjectName("version");
    QFont f = version->font();
    f.setBold(true);
    version->setFont(f);
    auto* date = new QLabel(BuildDateLine(), this);
    date->setObjectName("buildDate");
    layout->addWidget(version);
    layout->addWidget(new QLabel("Sound level meter and logger for the Tarnvik Model 40", this));
    layout->addWidget(date);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    outer->addWidget(buttons);
}

// ---- frame --------------------------------------------------------------------------

CMainFrame::CMainFrame(CLRDoc& doc, CMainViewCore::Options options, IViewForms* forms) : m_doc(doc) {
    LoadPlacement();
    setWindowTitle("Untitled - Kalvora");
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    CreateStatusBar();
    // The actions come before the tool bars and menus, because both look them up by id.
    CreateActions();
    CreateToolBars();

    // The view has to be there before anything can call UpdateCommandUI, which asks it for the
    // state of its commands. The scroll area takes it over below.
    m_view = new CMainView(*this, doc, std::move(options), forms);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    setCentralWidget(scroll);

    CreateMenus();
    // The size for a start without a usable stored rectangle; ApplyPlacement replaces it
    // otherwise.
    resize(980, 600);
    m_remote = std::make_unique<CRemoteView>(m_view->Core().LiveFeed());
    // At start-up a failure goes to the status bar, so no message box holds up the start.
    if (const RemoteViewSettings remote = RemoteViewSettings::Load(); remote.enabled)
        ApplyRemoteView(remote, true);

    // Toolbar buttons follow the rules between menu openings too, as at idle time.
    m_idle = new QTimer(this);
    connect(m_idle, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    m_idle->start(200);
    UpdateCommandUI();
    QCoreApplication::postEvent(this, new QEvent(kPlacementEvent));
}

CMainFrame::~CMainFrame() {
    // No timer tick may ask the view for command states while the frame is being taken down.
    m_idle->stop();
    m_remote.reset();  // before the view's session goes
    // The members already hold the last recorded places, so the window's state at this moment does
    // not matter.
    SavePlacement();
}

QAction* CMainFrame::MakeAction(const menu::Entry& e) {
    QString label = QString::fromUtf8(e.text);
    auto* a = new QAction(label, this);
    if (e.prompt) {
        const QString prompt = QString::fromUtf8(e.prompt);
        // A prompt holds the status text and, after a line break, the tooltip: "Copies the
        // picture\nCopy" gives the first part to the status bar and "Copy" to the tooltip. Without
        // a line break the tooltip is the label without its ampersands.
        a->setStatusTip(prompt.section('\n', 0, 0));
        a->setToolTip(prompt.contains('\n') ? prompt.section('\n', 1, 1) : label.remove('&'));
    }
    // Kept apart from the tooltip shown, because UpdateCommandUI adds a reason to that one and has
    // to start again from the plain text each time.
    a->setProperty(kOwnToolTip, a->toolTip());
    a->setData(e.id);
    a->setCheckable(e.flags & menu::kCheckable);
    QList<QKeySequence> keys;
    // A slot with Key_unknown gives no shortcut, so an entry need not fill all its slots.
    for (const QKeyCombination key : e.keys)
        if (key.key() != Qt::Key_unknown)
            keys << QKeySequence(key);
    a->setShortcuts(keys);
    const unsigned id = e.id;
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // Look-ups by id find the action stored last, so an id should stand in the table once.
    m_actions[id] = a;
    return a;
}

void CMainFrame::CreateActions() {
    for (const menu::Entry& e : menu::Table()) {
        QAction* a = MakeAction(e);
        // An accelerator in no menu works on the whole frame.
        if (!e.menu && !a->shortcuts().isEmpty())
            addAction(a);
    }
}

void CMainFrame::CreateMenus() {
    QMenu* current = nullptr;
    for (const menu::Entry& e : menu::Table()) {
        if (!e.menu)
            continue;
        const QString title = QString::fromUtf8(e.menu);
        // Entries of one menu must stand together in the table: a title that returns after another
        // one opens a second menu of the same name. A separator flag on a menu's first entry has
        // no effect, as there is nothing above it to divide.
        if (!current || current->title() != title) {
            current = menuBar()->addMenu(title);
            // Brings the items up to date as the menu opens, rather than leaving them up to 200 ms
            // behind.
            connect(current, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        } else if (e.flags & menu::kSeparator) {
            current->addSeparator();
        }
        current->addAction(Action(e.id));
        // A greyed item that says why it is greyed shows it on hovering.
        if (e.flags & menu::kHoverReason)
            current->setToolTipsVisible(true);
    }
}

void CMainFrame::CreateToolBars() {
    m_toolBar = new QToolBar("Toolbar", this);
    m_toolBar->setObjectName("MainToolBar");
    m_toolBar->setIconSize(QSize(16, 16));
    const auto add = [this](unsigned id) {
        // The id has to be in the menu table, since the tool bar shows the same action as the
        // menu. State and tooltip then need setting in one place.
        QAction* a = Action(id);
        a->setIcon(ToolIcon(id));
        m_toolBar->addAction(a);
    };
    add(FrameCommand::Copy);
    m_toolBar->addSeparator();
    add(FrameCommand::Print);
    add(FrameCommand::PrintPreview);
    m_toolBar->addSeparator();
    add(FrameCommand::HelpTopics);
    m_toolBar->addSeparator();
    add(ViewCommand::SplWindow);
    add(ViewCommand::ShowCorrectedToolbar);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_meterToolbar = new CMeterToolbar;
    m_meterBar = new QToolBar("Meter Toolbar", this);
    m_meterBar->setObjectName("MeterToolBar");
    // The tool bar takes ownership of the widget, which was made without a parent.
    m_meterBar->addWidget(m_meterToolbar);
    addToolBar(Qt::TopToolBarArea, m_meterBar);
    // The signal also comes when the frame itself is minimized or hidden. Those cases are left
    // out, so the flag keeps what the user chose for the bar.
    connect(m_meterBar, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (!isMinimized() && isVisible())
            m_meterToolbarVisible = visible;
    });

    m_vuBar = new CVUBar(this);
    m_vuBar->setObjectName("VUBar");
    addDockWidget(Qt::RightDockWidgetArea, m_vuBar);
    connect(m_vuBar, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!isMinimized() && isVisible() && !m_vuBar->isFloating())
            m_levelMeterVisible = visible;
    });
    // Its place is noted as it changes: by the time the program ends it may be hidden.
    connect(m_vuBar, &QDockWidget::topLevelChanged, this, [this] { RecordLevelMeterPlacement(); });
    connect(m_vuBar, &QDockWidget::dockLocationChanged, this, [this] { RecordLevelMeterPlacement(); });
    // Moving a floating bar or pulling the splitter beside a docked one sends neither of the two
    // signals above; eventFilter catches the move and resize events instead.
    m_vuBar->installEventFilter(this);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    m_panes[kMessage] = new QLabel(" Ready", this);
    bar->addWidget(m_panes[kMessage], 1);
    const char* sizing[] = {"Freq: 99999.9 Hz", "Mag: -144.0 dB", "Extra goodies", "EMail Success: XXXXXX",
                            "Show Correction: ----", "Broker unreachable: 99999 records wait"};
    // The sizing texts follow the order of the panes, shifted by one because the message pane has
    // none. A new pane needs its text at the matching place, or the array is read past its end.
    for (int i = kFreq; i < kPaneCount; ++i) {
        m_panes[i] = new CStatusPane(sizing[i - 1], this);
        bar->addPermanentWidget(m_panes[i]);
    }
    m_remotePane = new QLabel(this);
    m_remotePane->setObjectName("remoteViewPane");
    m_remotePane->setVisible(false);
    bar->addPermanentWidget(m_remotePane);
    // The message pane shows a command's prompt while the pointer is on it; the rest of the time it is ours.
    connect(bar, &QStatusBar::messageChanged, this, [this](const QString& message) {
        m_panes[kMessage]->setVisible(message.isEmpty());
    });
}

void CMainFrame::ApplyRemoteView(const RemoteViewSettings& settings, bool quiet) {
    std::string error;
    const bool ok = m_remote->Apply(settings, error);
    // Asked for after Apply, so the pane shows what is served now, also after a failure. No URL
    // means no pane.
    const QString url = QString::fromStdString(m_remote->Url());
    m_remotePane->setText(url.isEmpty() ? QString() : "Remote View: " + url);
    m_remotePane->setVisible(!url.isEmpty());
    if (!ok) {
        const QString text = "The remote view cannot be served: " + QString::fromStdString(error);
        if (quiet)
            SetPaneText(kMessage, " " + text);
        else
            QMessageBox::warning(this, "Remote View", text);
    }
}

void CMainFrame::OpenRemoteView() {
    const RemoteViewSettings before = RemoteViewSettings::Load();
    CRemoteViewDlg dlg(before, QString::fromStdString(m_remote->Url()), this);
    if (dlg.exec() != QDialog::Accepted) {
        // The new token is stored already: a running server takes it.
        if (dlg.TokenChanged() && m_remote->Serving())
            ApplyRemoteView(before, false);
        return;
    }
    const RemoteViewSettings after = dlg.Settings();
    // A failed save is reported and no more: the settings still take effect for this run.
    if (!after.Save())
        QMessageBox::warning(this, "Remote View", "The settings cannot be saved.");
    // A new token needs a new server too: the running one holds the old.
    ApplyRemoteView(after, false);
}

// Gives null for an id that has no action.
QAction* CMainFrame::Action(unsigned id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::SetPaneText(Pane pane, const QString& text) {
    // The message pane's text carries a leading space as a margin, which PaneText takes off again.
    // Clearing the pane brings back "Ready", so PaneText then returns "Ready" and not an empty
    // text.
    if (pane == kMessage)
        m_panes[pane]->setText(text.isEmpty() ? QStringLiteral(" Ready") : " " + text);
    else
        m_panes[pane]->setText(text);
}

QString CMainFrame::PaneText(Pane pane) const {
    const QString t = m_panes[pane]->text();
    return pane == kMessage ? t.mid(1) : t;
}

// ---- commands ------------------------------------------------------------------------

CMainFrame::CommandState CMainFrame::CommandUI(unsigned id) const {
    CommandState s;
    const menu::Entry* e = menu::Find(id);
    // The table settles the fixed cases and the bars; the view is asked about the rest, including
    // an id that is not in the table.
    switch (e ? e->state : menu::State::View) {
    case menu::State::Always: return s;
    case menu::State::Never: s.enabled = false; return s;
    case menu::State::Bar: s.checked = BarShown(id); return s;
    case menu::State::View: break;
    }
    CMainView::CommandState v;
    if (m_view->CommandUI(id, v)) {
        s.enabled = v.enabled;
        s.checked = v.checked;
        // The reason is taken over for a disabled command only, so an enabled one shows its plain
        // tooltip.
        if (!v.enabled && v.disabledReason)
            s.reason = QString::fromUtf8(v.disabledReason);
        return s;
    }
    s.enabled = false;  // quiet accelerators and anything not answered
    return s;
}

bool CMainFrame::BarShown(unsigned id) const {
    switch (id) {
    case FrameCommand::ToolBar: return !m_toolBar->isHidden();
    case FrameCommand::StatusBar: return !statusBar()->isHidden();
    // The two meter bars answer from their flags and not from the widgets, because the flags hold
    // still while the frame is minimized or a dock is being moved by ApplyLevelMeterPlacement.
    case FrameCommand::MeterToolbar: return m_meterToolbarVisible;
    case FrameCommand::LevelMeter: return m_levelMeterVisible;
    default: return false;
    }
}

void CMainFrame::UpdateCommandUI() {
    for (const auto& [id, action] : m_actions) {
        const CommandState s = CommandUI(id);
        action->setEnabled(s.enabled);
        const QString own = action->property(kOwnToolTip).toString();
        const QString tip = s.reason.isEmpty() ? own : own + QLatin1Char('\n') + s.reason;
        // This runs five times a second, so a tooltip that has not changed is left alone.
        if (action->toolTip() != tip)
            action->setToolTip(tip);
        // setChecked emits toggled but not triggered, so setting the mark here does not run the
        // command.
        if (action->isCheckable())
            action->setChecked(s.checked);
    }
}

void CMainFrame::OnCommand(unsigned id) {
    switch (id) {
    // Goes through closeEvent, so a refusal there keeps the program running.
    case FrameCommand::Exit: close(); break;
    case FrameCommand::About: {
        CAboutDlg dlg(this);
        dlg.exec();
        break;
    }
    case FrameCommand::ToolBar: m_toolBar->setVisible(m_toolBar->isHidden()); break;
    case FrameCommand::StatusBar: statusBar()->setVisible(statusBar()->isHidden()); break;
    case FrameCommand::MeterToolbar:
        // The flag is turned first and the bar follows it. The visibility handler then finds the
        // same value and changes nothing.
        m_meterToolbarVisible = !m_meterToolbarVisible;
        m_meterBar->setVisible(m_meterToolbarVisible);
        break;
    case FrameCommand::LevelMeter:
        m_levelMeterVisible = !m_levelMeterVisible;
        m_vuBar->setVisible(m_levelMeterVisible);
        break;
    case FrameCommand::RemoteView: OpenRemoteView(); break;
    case FrameCommand::Compliance: {
        // One window at a time: an open one is found among the children and raised. A closed one
        // has deleted itself, so the next call builds a new one on the core's log.
        auto* w = findChild<viewer::CComplianceWindow*>();
        if (!w) {
            CMainViewCore& core = m_view->Core();
            w = new viewer::CComplianceWindow(core.Log(), &core.Log(), &core.Compliance(), this);
            w->setAttribute(Qt::WA_DeleteOnClose);
        }
        w->show();
        w->raise();
        break;
    }
    default:
        // Asked again here, because the action's own state can be up to 200 ms old when a shortcut
        // arrives.
        if (CommandUI(id).enabled)
            m_view->OnCommand(id);
        break;
    }
    // A checkable action has already switched its own mark when it is triggered; this sets it to
    // the real state, also when the command was not carried out.
    UpdateCommandUI();
}

// ---- placement and close guard ---------------------------------------------------------

namespace {

// The placement as it is stored. rect holds left, top, right and bottom, the last two one past the
// edge. meter holds 1 for floating or 0 for docked, the dock area, the four edges of the floating
// bar in the same manner, and the docked bar's width or height.
struct FramePlacement {
    std::int32_t rect[4] = {};
    bool maximized = false;
    std::int32_t meter[7] = {};
};

// Describes an array member as one binary record of exactly its size: 16 bytes for the window's
// four numbers, 28 for the meter's seven. Changing an array's length changes the stored format.
template <std::size_t N>
settings::Entry<FramePlacement> Int32s(const char* name, std::int32_t (FramePlacement::*field)[N]) {
    return settings::Record<FramePlacement, sizeof(std::int32_t) * N>(
        name,
        [field](const std::uint8_t* b, std::size_t n, FramePlacement& p) {
            std::memcpy(p.*field, b, n);
            return true;
        },
        [field](const FramePlacement& p, std::uint8_t* out) { std::memcpy(out, p.*field, sizeof(std::int32_t) * N); });
}

// Nothing without the window's rectangle; the rest each on its own.
const settings::EntryList<FramePlacement> kPlacementEntries{
    RegKey::Main, settings::Reading::Chain,
    {
        Int32s("Window Rect", &FramePlacement::rect),
        settings::Optional(settings::Bool("Maximized", &FramePlacement::maximized)),
        settings::Optional(Int32s(kLevelMeterPlacement, &FramePlacement::meter)),
    }};

// The entries work on members of FramePlacement, so the frame's own fields are copied into one for
// loading and saving.
FramePlacement Gather(const std::int32_t (&rect)[4], bool maximized, const std::int32_t (&meter)[7]) {
    FramePlacement p;
    std::memcpy(p.rect, rect, sizeof p.rect);
    p.maximized = maximized;
    std::memcpy(p.meter, meter, sizeof p.meter);
    return p;
}

}  // namespace

void CMainFrame::LoadPlacement() {
    // Starts from the members' present values, so whatever Load leaves untouched keeps its
    // default.
    FramePlacement p = Gather(m_rect, m_maximized, m_meterPlace);
    kPlacementEntries.Load(p);
    std::memcpy(m_rect, p.rect, sizeof p.rect);
    m_maximized = p.maximized;
    std::memcpy(m_meterPlace, p.meter, sizeof p.meter);
}

void CMainFrame::ApplyPlacement() {
    // An empty or reversed rectangle, such as four zeros, is not applied; the constructor's size
    // then stands, and the maximized flag is not used either.
    if (m_rect[2] > m_rect[0] && m_rect[3] > m_rect[1]) {
        // QRect counts both corner points as inside, while the stored right and bottom are one
        // past the edge. 100, 100, 1080, 700 becomes the corners 100, 100 and 1079, 699, which is
        // 980 × 600.
        setGeometry(QRect(QPoint(m_rect[0], m_rect[1]), QPoint(m_rect[2] - 1, m_rect[3] - 1)));
        if (m_maximized)
            showMaximized();
    }
    ApplyLevelMeterPlacement();
    // Set last: until then the recording methods do nothing, so the resize and move events of the
    // start cannot overwrite the loaded values.
    m_placementReady = true;
}

void CMainFrame::ApplyLevelMeterPlacement() {
    // Floating or docking hides and shows the bar for a moment: View > Level Meter stays as it was.
    const bool shown = m_levelMeterVisible;
    // Puts the flag back on leaving the method, by the early returns too.
    struct Keep {
        bool& flag;
        bool value;
        ~Keep() { flag = value; }
    } keep{m_levelMeterVisible, shown};
    const std::int32_t* p = m_meterPlace;
    const auto area = static_cast<Qt::DockWidgetArea>(p[1]);
    // The stored number is checked against the four single areas before it is used as one.
    const bool knownArea = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ||
                           area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    const QRect floating(QPoint(p[2], p[3]), QPoint(p[4] - 1, p[5] - 1));
    // A floating bar goes back only onto a screen that is still there; otherwise it docks.
    if (p[0] == 1 && floating.width() > 0 && floating.height() > 0 && QGuiApplication::screenAt(floating.center())) {
        m_vuBar->setFloating(true);
        m_vuBar->setGeometry(floating);
        return;
    }
    // Without a known area the bar stays on the right, where CreateToolBars put it.
    if (!knownArea)
        return;
    m_vuBar->setFloating(false);
    if (dockWidgetArea(m_vuBar) != area)
        addDockWidget(area, m_vuBar);
    // The kept size is the one across the dock: a width at the left or right, a height at the top
    // or bottom. RecordLevelMeterPlacement stores it by the same rule.
    const Qt::Orientation across =
        area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ? Qt::Horizontal : Qt::Vertical;
    if (p[6] > 0)
        resizeDocks({m_vuBar}, {p[6]}, across);
}

void CMainFrame::RecordLevelMeterPlacement() {
    if (!m_placementReady || isMinimized() || !m_vuBar->isVisible())
        return;  // a hidden bar's geometry says nothing: the kept one stays
    std::int32_t* p = m_meterPlace;
    // A floating bar leaves the area and docked size as they were, and a docked one leaves the
    // floating rectangle. The last dock is thus still known when a floating bar's screen is gone
    // at the next start.
    if (m_vuBar->isFloating()) {
        const QRect g = m_vuBar->geometry();
        p[0] = 1;
        p[2] = g.left();
        p[3] = g.top();
        p[4] = g.left() + g.width();
        p[5] = g.top() + g.height();
        return;
    }
    const Qt::DockWidgetArea area = dockWidgetArea(m_vuBar);
    p[0] = 0;
    p[1] = area;
    p[6] = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea ? m_vuBar->height() : m_vuBar->width();
}

void CMainFrame::SavePlacement() { kPlacementEntries.Save(Gather(m_rect, m_maximized, m_meterPlace)); }

void CMainFrame::RecordRect() {
    // Only the normal window's rectangle is kept. A maximized window therefore still has the size
    // to which it returns.
    if (!m_placementReady || isMaximized() || isMinimized() || isFullScreen())
        return;
    const QRect g = geometry();
    m_rect[0] = g.left();
    m_rect[1] = g.top();
    m_rect[2] = g.left() + g.width();
    m_rect[3] = g.top() + g.height();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    // Only looks on: the event goes to the base class and on to the bar as usual.
    if (watched == m_vuBar && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
        RecordLevelMeterPlacement();
    return QMainWindow::eventFilter(watched, e);
}

bool CMainFrame::event(QEvent* e) {
    if (e->type() == kPlacementEvent) {
        ApplyPlacement();
        return true;
    }
    return QMainWindow::event(e);
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    RecordRect();
}

void CMainFrame::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    RecordRect();
}

void CMainFrame::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimizing changes nothing here, so a maximized window that is minimized and then closed
    // comes back maximized.
    if (e->type() == QEvent::WindowStateChange && m_placementReady) {
        if (isMaximized())
            m_maximized = true;
        else if (!isMinimized())
            m_maximized = false;
    }
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // The core may refuse, for which the event is ignored and the window stays open.
    // CLRApp::QuitFromOutside leaves the event loop directly and does not depend on this answer.
    if (!m_view->Core().CanQuit()) {
        e->ignore();
        return;
    }
    e->accept();
}
