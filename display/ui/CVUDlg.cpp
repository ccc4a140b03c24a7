/*
 * Draws the level meter and handles its mouse, tooltip and stored scale. The setters store values
 * and some of them request a repaint; paintEvent then draws the frame and PaintMeter the inside.
 * PaintMeter also leaves behind the layout, the scale rectangle and the stale state it showed, and
 * the mouse and timer handlers work from these until the next paint. The mouse handlers convert to
 * meter coordinates by subtracting the origin of MeterRect. The scale is loaded on construction
 * and saved on destruction.
 */
#include "display/ui/CVUDlg.h"

#include "base/GRegistry.h"
#include "base/SettingsRecord.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QPainter>
#include <QToolTip>
#include <qdrawutil.h>

#include <algorithm>

namespace {

const QColor kBackground(0, 32, 64);
const QColor kOverload(255, 32, 32);
const QColor kWarnRed(255, 80, 80);
const QColor kWarnOrange(255, 140, 80);
const QColor kReadout(255, 255, 128);
const QColor kNearWhite(255, 255, 240);
const QColor kBrand(255, 96, 64);

QFont MeterFont(int pixels, bool bold) {
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    // Sized in pixels, so the text keeps its proportion to the pixel distances of the layout
    // whatever the screen's resolution.
    f.setPixelSize(pixels);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// Text whose cell has its bottom (descent included) at y.
void DrawBottom(QPainter& p, int x, int y, const QString& text) {
    p.drawText(x, y - p.fontMetrics().descent(), text);
}

// Text whose cell has its top at y.
void DrawTop(QPainter& p, int x, int y, const QString& text) { p.drawText(x, y + p.fontMetrics().ascent(), text); }

}  // namespace

CVUDlg::CVUDlg(QWidget* parent) : QWidget(parent) {
    // Qt no longer erases the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    LoadSettings();
    m_staleTimer = startTimer(500);
}

void CVUDlg::timerEvent(QTimerEvent* e) {
    if (e->timerId() != m_staleTimer) return QWidget::timerEvent(e);
    // PaintMeter records the state it drew in m_shownStale, so a repaint is requested only when
    // the readings stop or resume, not twice a second.
    if (IsStale() != m_shownStale) update();
}

CVUDlg::~CVUDlg() { SaveSettings(); }

void CVUDlg::LoadSettings() {
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::Meter, false)) return;
    double top = 0, range = 0;
    // Without a stored top the stored range is not looked at either, and both defaults stay.
    if (!reg.ReadDouble("Scale Top", top)) return;
    m_scaleTop = std::clamp(top, vumeter::kMinTop, vumeter::kMaxTop);
    // A range that cannot draw a scale keeps the default.
    if (reg.ReadDouble("Scale Range", range) && range > 0) m_scaleRange = range;
}

void CVUDlg::SaveSettings() const {
    GRegistry reg;
    if (!reg.Open(GRegistry::Root::CurrentUser, RegKey::Meter, true)) return;
    reg.WriteDouble("Scale Top", m_scaleTop);
    reg.WriteDouble("Scale Range", m_scaleRange);
}

void CVUDlg::SetScale(double top, double range) {
    m_scaleTop = top;
    m_scaleRange = range;
    update();
}

void CVUDlg::SetReferenceLevels(double reference, double second) {
    m_reference = reference;
    m_secondReference = second;
}

void CVUDlg::SetWarningLevels(double maxWarning, double leqWarning) {
    m_maxWarning = maxWarning;
    m_leqWarning = leqWarning;
    update();
}

void CVUDlg::SetReadouts(double maxHold, double max, double level, double leq, bool fast, std::uint32_t weighting) {
    // Counts as a sign of life even when the values are unchanged. No repaint is requested here:
    // the new readouts appear with the next SetBars, Refresh or other repaint.
    m_stale.Reading();
    m_maxHold = maxHold;
    m_max = max;
    m_level = level;
    m_leq = leq;
    m_fast = fast;
    m_weighting = weighting;
}

void CVUDlg::SetBars(const double bars[10], bool overload1, bool overload2) {
    // The caller must pass ten values. Painting takes the bar from index 0, the hold line from 2
    // and the maximum pointer from 6; a double click fits the scale to index 8.
    std::copy(bars, bars + 10, m_bars);
    m_overload1 = overload1;
    m_overload2 = overload2;
    update();
}

void CVUDlg::Reset(bool redraw) {
    // The scale, the warning levels and the stale watch are left alone, so a reset does not count
    // as a new reading.
    m_maxHold = m_max = m_level = m_leq = 0.0;
    std::fill(std::begin(m_bars), std::end(m_bars), 0.0);
    m_overload1 = m_overload2 = false;
    if (redraw) update();
}

void CVUDlg::Refresh() { update(); }

QRect CVUDlg::MeterRect() const {
    const QRect frame = rect().adjusted(2, 2, -2, -2);
    // The margins are 5 pixels at the left and top and 3 at the right and bottom: a widget 100
    // wide has a meter from x = 5 to 96, which is 92 wide.
    return QRect(QPoint(frame.left() + 3, frame.top() + 3), QPoint(frame.right() - 1, frame.bottom() - 1));
}

QString CVUDlg::ReadoutLabel(int line) const {
    const char* w = vumeter::WeightingLetters(m_weighting);
    const char t = m_fast ? 'F' : 'S';
    switch (line) {
    case 0: return QString("L%1%2mxh").arg(w).arg(t);
    case 1: return QString("L%1%2max").arg(w).arg(t);
    // The averaged level has no fast or slow letter; any line other than 0 and 1 ends up here.
    default: return QString("L%1eq").arg(w);
    }
}

QSize CVUDlg::minimumSizeHint() const {
    // The frame and meter margins (2 + 3 left, 1 + 2 right) around the readout line.
    const int value = QFontMetrics(MeterFont(20, true)).horizontalAdvance(QStringLiteral("99.9"));
    const int label = QFontMetrics(MeterFont(10, true)).horizontalAdvance(QStringLiteral("LAUSmxh"));
    // 8 for both margins, 3 for the indent before the value, 1 for the gap before the label and 2
    // to spare at the right. The indent and gap must match those used in PaintMeter.
    return {8 + 3 + value + 1 + label + 2, 120};
}

void CVUDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    qDrawShadePanel(&p, rect().adjusted(2, 2, -2, -2), palette(), true, 1);
    const QRect meter = MeterRect();
    if (meter.width() <= 0 || meter.height() <= 0) return;
    p.save();
    // Set before the translation, because the rectangle is in widget coordinates.
    p.setClipRect(meter);
    p.translate(meter.topLeft());
    PaintMeter(p, meter.width(), meter.height());
    p.restore();
}

void CVUDlg::PaintMeter(QPainter& p, int R, int B) {
    using namespace vumeter;
    const bool overload = m_overload1 || m_overload2;
    p.fillRect(QRect(0, 0, R, B), overload ? kOverload : kBackground);
    // The red warning colours vanish on the red overload background: give the
    // readouts and the pointer a black shadow or rim while it lasts.
    auto shadowed = [&](int x, int y, const QString& s, const QColor& colour) {
        // The shadow goes first, one pixel down and right, so the coloured text covers it.
        if (overload) {
            p.setPen(Qt::black);
            DrawBottom(p, x + 1, y + 1, s);
        }
        p.setPen(colour);
        DrawBottom(p, x, y, s);
    };

    // A meter wider than designed grows its fonts and bar with it.
    const double k = m_scale = WidthScale(R);
    const auto S = [k](int designed) { return Scaled(designed, k); };

    // Readouts; stale values are greyed under "NO DATA"
    m_shownStale = IsStale();
    const QFont large = MeterFont(S(20), true), small = MeterFont(S(10), true);
    p.setFont(large);
    const int h = p.fontMetrics().height();
    struct Line {
        double value;
        bool warn;
        QColor warnColour;
    };
    const Line lines[3] = {{m_maxHold, m_maxHold >= m_maxWarning, kWarnRed},
                           {m_max, m_max >= m_maxWarning, kWarnRed},
                           {m_leq, m_leq >= m_leqWarning, kWarnOrange}};
    for (int i = 0; i < 3; ++i) {
        const int bottom = h * (i + 1) + S(4);
        const QString value = QString::fromStdString(ReadoutText(lines[i].value));
        // Stale comes before warning: an old value is grey even when it is above its limit.
        const QColor colour = m_shownStale ? QColor(160, 160, 160) : lines[i].warn ? lines[i].warnColour : kReadout;
        p.setFont(large);
        shadowed(S(3), bottom, value, colour);
        // Measured while the large font is still set; after the switch to the small one the label
        // would overlap the value.
        const int x = S(3) + p.fontMetrics().horizontalAdvance(value) + S(1);
        p.setFont(small);
        shadowed(x, bottom - S(3), ReadoutLabel(i), colour);
    }
    // The banner goes over the top of the scale, where the stale bar matters
    // least, so the greyed readouts stay legible; a meter without a scale has
    // no other room than the top readout.
    const auto noData = [&](int top) {
        if (!m_shownStale)
            return;
        p.setFont(MeterFont(S(12), true));
        const QRect band(0, top, R, p.fontMetrics().height() + S(4));
        p.fillRect(band, Qt::black);
        p.setPen(kWarnRed);
        p.drawText(band, Qt::AlignCenter, QStringLiteral("NO DATA"));
    };

    // Scale area
    const QFont scaleFont = MeterFont(S(10), false);
    p.setFont(scaleFont);
    const int m = p.fontMetrics().height();
    // Kept as a member because dragging converts pixels to dB with the layout of the last paint.
    m_layout = ComputeLayout(R, B, h, m, m_scaleRange);
    const Layout& l = m_layout;
    m_doubleClickLevel = m_bars[8];
    if (!l.hasScale) {
        // A null rectangle makes mousePressEvent refuse to start a drag while there is no scale.
        m_scaleRect = QRect();
        // Set before the call below, whose argument is measured with the current font.
        p.setFont(MeterFont(S(12), true));
        noData(h + S(4) - p.fontMetrics().height());
        return;
    }
    m_scaleRect = QRect(QPoint(S(8), l.boxTop), QPoint(R - S(8), l.boxBottom));

    const QRect box(QPoint(S(8), l.boxTop), QPoint(S(43), l.boxBottom));
    p.fillRect(box, Qt::black);
    p.setPen(QPen(kNearWhite, S(2), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    p.setPen(kBrand);
    DrawTop(p, S(8), l.boxBottom + 3, m_brand);

    const double ppd = l.pixelsPerDb;
    // Warning lines, only where they fall on the scale
    auto warningLine = [&](double level, const QColor& colour) {
        // The top is excluded and the bottom included: with a top of 120 and a range of 96, a
        // level of 24 gets a line and 120 does not.
        if (level >= m_scaleTop || level < m_scaleTop - m_scaleRange) return;
        const int y = LevelRow(m_scaleTop, level, ppd, l.boxTop);
        p.fillRect(QRect(QPoint(S(44), y), QPoint(R - S(9), y)), colour);
    };
    warningLine(m_maxWarning, kWarnRed);
    warningLine(m_leqWarning, kWarnOrange);

    // Scale labels
    p.setPen(kNearWhite);
    // A little right of the middle of the scale area, which clears the bar. With R = 92 and
    // unscaled sizes this is 8 + 76 / 2 + 6 = 52, while the box ends at 43.
    const int labelX = S(8) + ((R - S(8)) - S(8)) / 2 + S(6);
    for (int i = 0;; ++i) {
        const double d = static_cast<double>(i) * l.labelStep;
        // The 0.1 keeps the label at the very bottom despite rounding: with a range of 96 and a
        // step of 12, 96 is still drawn and 108 ends the loop. labelStep must be above zero or the
        // loop would not end.
        if (d >= m_scaleRange + 0.1) break;
        // Half the text height is taken off so that the label is centred on its row.
        const int y = static_cast<int>(Nearest(d * ppd)) - m / 2 + l.boxTop;
        const QString text = QString::fromStdString(ScaleLabel(m_scaleTop, d));
        DrawTop(p, labelX, y, text);
    }

    // Bar column, clipped below the box's top edge
    p.setClipRect(QRect(QPoint(0, l.boxTop + 1), QPoint(R - 1, B - 1)), Qt::IntersectClip);
    const int x0 = S(9), x1 = S(41);
    // The row 12 dB below the top, where the bar changes from its lower to its upper colour zone.
    const int y12 = static_cast<int>(Nearest(12.0 * ppd)) + l.y0;
    const int yv = std::max(LevelRow(m_scaleTop, m_bars[0], ppd, l.y0), l.y0);  // above the top: clipped anyway
    if (yv < l.yb) {
        // Rows are filled from the bottom up, first to the 12 dB row or to the bar's top if that
        // is lower on the screen. In the latter case the second loop has nothing to do.
        const int lowerTop = std::max(yv, y12);
        for (int y = l.yb; y >= lowerTop; --y) {
            const Rgb c = BarRowColour(y, l.y0, y12, l.yb);
            p.fillRect(QRect(x0, y, x1 - x0 + 1, 1), QColor(c.r, c.g, c.b));
        }
        // Starts no lower than yb, since a range under 12 dB puts y12 below the bottom of the bar.
        for (int y = std::min(y12 - 1, l.yb); y >= yv; --y) {
            const Rgb c = BarRowColour(y, l.y0, y12, l.yb);
            p.fillRect(QRect(x0, y, x1 - x0 + 1, 1), QColor(c.r, c.g, c.b));
        }
    }

    // Hold line
    const double hold = m_bars[2];
    const int yh = LevelRow(m_scaleTop, hold, ppd, l.y0);
    // Levels near or below the bottom get no line, which keeps its two rows off the box's lower
    // border. The line turns red within 2 dB of the reference: above 98 for a reference of 100.
    if (yh < l.boxBottom - 3)
        p.fillRect(QRect(x0, yh, x1 - x0 + 1, 2),
                   hold > m_reference - 2.0 ? QColor(255, 0, 0) : QColor(255, 255, 0));

    // Maximum pointer
    const double windowMax = m_bars[6];
    const int ym = LevelRow(m_scaleTop, windowMax, ppd, l.y0);
    if (ym < l.boxBottom - 3) {
        const QColor c = windowMax > m_reference - 2.0 ? QColor(255, 0, 0) : QColor(255, 255, 0);
        p.setPen(overload ? QColor(Qt::black) : c);
        p.setBrush(c);
        // The tip points right and stops just short of the box, so the pointer stays in the left
        // margin.
        const QPoint tri[3] = {{S(7), ym}, {S(2), ym - S(4)}, {S(2), ym + S(4)}};
        p.drawPolygon(tri, 3);
    }
    // Drawn last, or the bar and the hold line would cover it.
    noData(l.boxTop + S(2));
}

void CVUDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint() - MeterRect().topLeft();
    const QRect& s = m_scaleRect;
    // The edges themselves do not count; a press has to be strictly inside.
    if (s.isNull() || pos.x() <= s.left() || pos.x() >= s.right() || pos.y() <= s.top() || pos.y() >= s.bottom())
        return;
    m_dragging = true;
    m_dragStartY = pos.y();
    m_dragStartTop = m_scaleTop;
    setCursor(Qt::SizeVerCursor);  // the press grabs the mouse until release
}

void CVUDlg::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    const int y = event->position().toPoint().y() - MeterRect().top();
    // Worked out from where the drag began, not from the previous move, so rounding to steps
    // cannot add up and returning the mouse returns the scale.
    const double top = vumeter::DragTop(m_dragStartTop, m_dragStartY, y, 0, MeterRect().height(),
                                        m_layout.pixelsPerDb);
    if (top != m_scaleTop) {
        m_scaleTop = top;
        update();
    }
}

void CVUDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    m_dragging = false;
    unsetCursor();
}

void CVUDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Taken afresh from the bars, which may be newer than the last paint. Qt sends this event in
    // place of the second press, so no drag is started.
    m_doubleClickLevel = m_bars[8];
    m_scaleTop = vumeter::FitTop(m_doubleClickLevel);
    update();
}

std::string CVUDlg::TooltipText() const {
    // Asked for on each call, so the tooltip follows the current settings. Without a source or a
    // record the text is empty and event() hides the tooltip.
    const SettingsRecord* s = m_settings ? m_settings() : nullptr;
    return s ? vumeter::TooltipText(*s) : std::string();
}

bool CVUDlg::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const std::string text = TooltipText();
        auto* help = static_cast<QHelpEvent*>(event);
        if (text.empty()) {
            QToolTip::hideText();
        } else {
            // 200 pixels wide, so the line wraps; the gap before "Device" is kept
            const QString html = "<table width=\"200\"><tr><td style=\"white-space:pre-wrap\">" +
                                 QString::fromStdString(text).toHtmlEscaped() + "</td></tr></table>";
            QToolTip::showText(help->globalPos(), html, this);
        }
        // Handled in both cases, so QWidget does not go on to show a tooltip of its own.
        return true;
    }
    return QWidget::event(event);
}

CVUBar::CVUBar(QWidget* parent) : QDockWidget("VU Bar", parent), m_dlg(new CVUDlg(this)) {
    // QMainWindow needs an object name to save and restore the position of a dock widget.
    setObjectName("VUBar");
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setWidget(m_dlg);
}
