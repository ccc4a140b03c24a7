#pragma once
// The level meter: three readouts, a dB scale with a shaded bar, a hold line
// and a maximum pointer. It knows nothing of the device; the live statistics
// push values through IVUDlg. The scale can be dragged in 5 dB steps and
// fitted to the recent maximum with a double click; it is kept under the
// "Meter" settings key between runs.

#include "display/DisplayInterfaces.h"
#include "display/StaleWatch.h"
#include "display/VUMeterMath.h"

#include <QDockWidget>
#include <QWidget>

#include <functional>
#include <string>

struct SettingsRecord;

class CVUDlg : public QWidget, public IVUDlg {
    Q_OBJECT
public:
    explicit CVUDlg(QWidget* parent = nullptr);
    ~CVUDlg() override;

    // IVUDlg
    void SetScale(double top, double range) override;
    void SetReferenceLevels(double reference, double second) override;
    void SetWarningLevels(double maxWarning, double leqWarning) override;
    void SetReadouts(double maxHold, double max, double level, double leq, bool fast,
                     std::uint32_t weighting) override;
    void SetBars(const double bars[10], bool overload1, bool overload2) override;
    void Reset(bool redraw) override;
    void Refresh() override;

    // Where the tooltip takes the microphone and reading rate from.
    void SetSettingsSource(std::function<const SettingsRecord*()> source) { m_settings = std::move(source); }
    std::string TooltipText() const;

    double ScaleTop() const { return m_scaleTop; }
    double ScaleRange() const { return m_scaleRange; }
    bool Dragging() const { return m_dragging; }
    // The meter's rectangle in widget coordinates, and its last layout.
    QRect MeterRect() const;
    const vumeter::Layout& LastLayout() const { return m_layout; }
    // Readout labels as drawn, e.g. "LZFmxh", "LZFmax", "LZeq".
    QString ReadoutLabel(int line) const;

    // No readings for 3 s: the readouts are greyed under "NO DATA".
    bool IsStale() const { return m_stale.IsStale(); }
    void SetStaleAfter(std::int64_t ms) { m_stale.SetLimit(ms); }

    QSize sizeHint() const override { return {100, 380}; }
    // Narrower than this the widest readout ("99.9 LAUSmxh") would be cut.
    QSize minimumSizeHint() const override;
    // The scale of fonts and bar at the last paint (1 up to the designed width).
    double LastScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void PaintMeter(QPainter& p, int right, int bottom);
    void LoadSettings();
    void SaveSettings() const;

    double m_scaleTop = 120.0;
    double m_scaleRange = 96.0;
    double m_reference = 0.0;
    double m_secondReference = 0.0;
    double m_leq = 0.0;
    double m_level = 0.0;
    double m_max = 0.0;
    double m_maxHold = 0.0;
    double m_maxWarning = 99.0;
    double m_leqWarning = 105.0;
    double m_bars[10] = {};
    bool m_overload1 = false, m_overload2 = false;
    double m_doubleClickLevel = 0.0;
    bool m_fast = true;
    std::uint32_t m_weighting = 6;
    QString m_brand = "Tarnvik";
    vumeter::Layout m_layout;
    QRect m_scaleRect;  // meter coordinates
    double m_scale = 1.0;
    int m_dragStartY = 0;
    bool m_dragging = false;
    double m_dragStartTop = 0.0;
    std::function<const SettingsRecord*()> m_settings;
    CStaleWatch m_stale;
    bool m_shownStale = false;
    int m_staleTimer = 0;
};

// The docking bar that holds the meter.
class CVUBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CVUBar(QWidget* parent = nullptr);
    CVUDlg& Meter() { return *m_dlg; }
    IVUDlg& Interface() { return *m_dlg; }
    QSize sizeHint() const override { return {106, 400}; }

private:
    CVUDlg* m_dlg;
};
