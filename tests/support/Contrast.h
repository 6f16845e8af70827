#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QRgb>

#include <algorithm>
#include <cmath>

namespace varnix::test {

// The relative luminance of an opaque colour in sRGB, 0 (black) to 1 (white), as WCAG 2 defines it.
inline double RelativeLuminance(const QColor& colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The WCAG contrast ratio of two colours, 1 (equal) to 21 (black on white); the order does not matter.
inline double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that covers most of the pixels of `area` (clipped to the picture) for which `counted(x, y)` holds;
// invalid when none does.
template <class Counted> QColor MostCommonColourWhere(const QImage& picture, const QRect& area, Counted counted)
{
    const QRect inside = area & picture.rect();
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (counted(x, y))
                ++counts[picture.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb best = 0;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return bestCount > 0 ? QColor(best) : QColor();
}

// The colour that covers most pixels of the area.
inline QColor MostCommonColour(const QImage& picture, const QRect& area)
{
    return MostCommonColourWhere(picture, area, [](int, int) { return true; });
}

// The most common colour of the band `width` pixels wide just outside `area`: what a shape drawn in the area stands
// out from.
inline QColor SurroundingColour(const QImage& picture, const QRect& area, int width)
{
    return MostCommonColourWhere(picture, area.adjusted(-width, -width, width, width),
                                 [&area](int x, int y) { return !area.contains(x, y); });
}

// How strongly what is drawn in the area stands out: the contrast between the area's most common colour (its
// background) and the pixel farthest from it (the core of a glyph or a line). 1 for an area of one colour.
inline double StrongestContrast(const QImage& picture, const QRect& area)
{
    const QColor ground = MostCommonColour(picture, area);
    if (!ground.isValid())
        return 1.0;
    double strongest = 1.0;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, ContrastRatio(picture.pixelColor(x, y), ground));
    }
    return strongest;
}

} // namespace varnix::test
