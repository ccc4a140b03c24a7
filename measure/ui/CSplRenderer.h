#pragma once
// The one picture of the SPL window: drawn into any QPainter and rectangle by
// the window, the PNG export of kalvora-cli and the tests. What does not change
// between readings (boxes, labels, the ruler's scale, the logo band) is kept as
// an image and redrawn only when it changes; the values are put together from
// glyphs rendered once per font size and colour, because the raster engine
// draws large glyphs as paths.

#include "measure/SplLayout.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QPainter;

struct SplDrawState {
    spl::ItemInputs items;
    spl::Layout layout;
    std::uint32_t scheme = 0;
    bool showRemaining = true;
    bool showControls = false;
    bool resetHover = false;
    bool stale = false;  // no reading for a while: values greyed under "NO DATA"
    int dpi = 96;        // the vertical resolution the fonts are sized for
};

// Where the last picture put things, in the painter's coordinates.
struct SplGeometry {
    struct Text {
        QString text;
        QRect rect;
        QColor colour;
        int font = 0;  // 0 large, 1 half, 2 third, 3 sixth, 4 the main values
    };
    spl::Boxes boxes;
    int fontHeights[5] = {};  // character heights: large, half, third, sixth, main values
    int digitHeight = 0;      // of the main values' digits
    int lineHeight = 0;       // of the third font
    QRect resetButton;
    QRect panel;  // where the remaining-Leq controls go (empty when they are not shown)
    int lastLineBottom = 0;
    bool rulerDrawn = false;
    bool logoDrawn = false;
    std::vector<Text> texts;

    // The first text that equals `text`, or null.
    const Text* Find(const QString& text) const;
};

class CSplRenderer {
public:
    CSplRenderer();
    ~CSplRenderer();
    CSplRenderer(const CSplRenderer&) = delete;
    CSplRenderer& operator=(const CSplRenderer&) = delete;

    void Draw(QPainter& painter, const QRect& rect, const SplDrawState& state);
    const SplGeometry& Geometry() const { return m_geometry; }

    // The picture at a size, as an image (the PNG export and the tests).
    QImage Render(QSize size, const SplDrawState& state);

    // The logo band's picture (400 by 82) and its address line.
    static const QImage& Logo();
    static QString AddressLine();
    // How often the unchanging part was drawn anew (for the benchmark and tests).
    int BackgroundBuilds() const { return m_backgroundBuilds; }

private:
    struct Plan;
    struct Glyphs;
    class PlanBuilder;
    void MakePlan(const QRect& rect, const SplDrawState& state, Plan& plan);

    SplGeometry m_geometry;
    QImage m_background;
    QByteArray m_backgroundKey;
    int m_backgroundBuilds = 0;
    std::unique_ptr<Glyphs> m_glyphs;
};
