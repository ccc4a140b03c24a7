#pragma once
// The two pages of the main view's tab control over the one log object. The
// log graph page draws its background and the frame of its plot area; the
// curves, axes and the zoom follow with the log viewer.

#include "app/CMainViewCore.h"

#include <QWidget>

#include <atomic>
#include <cstdint>

class CLogGraphPage : public QWidget, public ILogFrameView {
    Q_OBJECT
public:
    static inline const QColor kBackground{220, 230, 255};

    explicit CLogGraphPage(CLogFrameCore& log, QWidget* parent = nullptr);
    ~CLogGraphPage() override;

    void SetVisibleTime(std::uint32_t seconds) {
        m_visibleTime = seconds;
        update();
    }
    std::uint32_t VisibleTime() const { return m_visibleTime; }
    void SetWarningLevels(const WarningLevelSet& levels) {
        m_levels = levels;
        update();
    }
    void SetFahrenheit(bool on) { m_fahrenheit = on; }
    // The plot area inside the page.
    QRect PlotRect() const;

    // ILogFrameView; the log may ask from the notification sender's thread.
    void RequestRedraw() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CLogFrameCore& m_log;
    std::uint32_t m_visibleTime = 0;
    WarningLevelSet m_levels;
    bool m_fahrenheit = false;
};

class CLogInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit CLogInfoPage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
