/*
 * Draws and drives a two-state bitmap button with its own pressed, enabled and hover flags instead
 * of those of QAbstractButton. A mouse press flips the state at once, and the release either
 * confirms it with clicked or flips it back; a key does both in one step. Hover starts in
 * mouseMoveEvent and ends through leaveEvent, the timer or a state change. Each state change ends
 * in a repaint.
 */
#include "display/ui/CHoverToggleButton.h"

#include "display/ui/CTimerPool.h"
#include "res/ui/Bitmaps.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <qdrawutil.h>

CHoverToggleButton::CHoverToggleButton(QWidget* parent) : QAbstractButton(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    CTimerPool::Instance().Register(this, kHoverTimerId, kHoverPeriodMs);
    m_hasTimer = true;
}

// Pairs with Register in the constructor, so the pool does not keep a pointer to a destroyed
// button.
CHoverToggleButton::~CHoverToggleButton() { CTimerPool::Instance().Unregister(this, kHoverTimerId); }

QImage CHoverToggleButton::Keyed(int id) {
    QImage img = res::LoadBitmap(id);
    if (img.isNull()) return img;
    // The loop below reads each pixel as a 32-bit QRgb and needs an alpha channel to write to, so
    // the format must be fixed first.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // The key colour is compared without its alpha byte; a matching pixel becomes 0, which is
        // fully transparent.
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (res::kTransparent & 0xFFFFFF)) row[x] = 0;
    }
    return img;
}

void CHoverToggleButton::SetBitmaps(int normal, int disabled) {
    m_normalId = normal;
    m_disabledId = disabled;
    m_normal = Keyed(normal);
    m_disabled = disabled ? Keyed(disabled) : QImage();
    repaint();
}

void CHoverToggleButton::SetPressed(bool pressed) {
    m_pressed = pressed ? State::Pressed : State::Released;
    if (pressed) m_hover = false;
    repaint();
}

void CHoverToggleButton::Enable(bool enable) {
    // This flag is separate from QWidget's enabled state, so the widget still receives events and
    // the handlers have to test it.
    m_enabled = enable;
    if (!enable) m_hover = false;
    repaint();
}

QSize CHoverToggleButton::sizeHint() const { return {24, 24}; }

void CHoverToggleButton::Flip() {
    // Unset counts as released, so the first flip of a new button presses it.
    m_pressed = m_pressed == State::Pressed ? State::Released : State::Pressed;
    m_hover = false;
    repaint();
}

void CHoverToggleButton::SetHover(bool hover) {
    if (m_hover == hover) return;
    m_hover = hover;
    repaint();
}

void CHoverToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    const bool pressed = m_pressed == State::Pressed;
    if (pressed) qDrawShadePanel(&p, rect(), palette(), true, 1);
    else if (m_hover) qDrawShadePanel(&p, rect(), palette(), false, 1);
    const QImage& img = !m_enabled && !m_disabled.isNull() ? m_disabled : m_normal;
    // A pressed image moves one pixel right and down, which makes the button look pushed in.
    const int offset = pressed ? 3 : 2;
    p.drawImage(QPoint(offset, offset), img);
    if (hasFocus() && m_enabled) {
        p.setPen(QPen(palette().color(QPalette::Shadow), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void CHoverToggleButton::mousePressEvent(QMouseEvent* event) {
    if (!m_enabled || event->button() != Qt::LeftButton) {
        // Accepted without action, so the press does not travel on to the parent widget.
        event->accept();
        return;
    }
    m_tracking = true;
    Flip();
}

void CHoverToggleButton::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release that follows an accepted press counts.
    if (!m_tracking || event->button() != Qt::LeftButton) return;
    m_tracking = false;
    if (!rect().contains(event->position().toPoint())) {
        Flip();  // cancelled
        return;
    }
    // The press has already flipped the state, so the argument is the new state. A handler may
    // still override it with SetPressed.
    emit clicked(GetPressed());
}

void CHoverToggleButton::mouseMoveEvent(QMouseEvent* event) {
    // No highlight starts while the button is down or a press awaits its release.
    if (m_enabled && m_hasTimer && m_pressed != State::Pressed && !m_tracking)
        SetHover(rect().contains(event->position().toPoint()));
}

void CHoverToggleButton::leaveEvent(QEvent*) { SetHover(false); }

void CHoverToggleButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() != kHoverTimerId) {
        QAbstractButton::timerEvent(event);
        return;
    }
    // Compares the real cursor position, so the highlight also ends when no leave event arrived.
    if (m_hover && !rect().contains(mapFromGlobal(QCursor::pos()))) SetHover(false);
}

void CHoverToggleButton::keyPressEvent(QKeyEvent* event) {
    // Keys have no cancel phase, so flip and signal follow each other directly.
    if (m_enabled && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
        Flip();
        emit clicked(GetPressed());
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
