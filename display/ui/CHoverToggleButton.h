#pragma once
// A flat bitmap button whose pressed state belongs to its owner: a click flips
// it, a click cancelled outside the button flips it back. It rises under the
// mouse while enabled and released; the shared timer pool drops the highlight
// once the pointer has gone.

#include <QAbstractButton>
#include <QImage>

class CHoverToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHoverTimerId = 5666;
    static constexpr int kHoverPeriodMs = 100;

    explicit CHoverToggleButton(QWidget* parent = nullptr);
    ~CHoverToggleButton() override;

    // Bitmap resource numbers; a disabled bitmap of 0 draws the normal one.
    void SetBitmaps(int normal, int disabled);
    int NormalBitmap() const { return m_normalId; }
    int DisabledBitmap() const { return m_disabledId; }
    void SetPressed(bool pressed);
    bool GetPressed() const { return m_pressed == State::Pressed; }
    void Enable(bool enable);
    bool IsEnabledFlag() const { return m_enabled; }
    bool IsHighlighted() const { return m_hover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class State { Unset, Released, Pressed };
    void Flip();
    void SetHover(bool hover);
    static QImage Keyed(int id);

    int m_normalId = 0, m_disabledId = 0;
    QImage m_normal, m_disabled;
    State m_pressed = State::Unset;
    bool m_enabled = true;
    bool m_hover = false;
    bool m_hasTimer = false;
    bool m_tracking = false;  // a press of ours awaits its release
};
