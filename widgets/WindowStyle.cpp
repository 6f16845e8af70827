/*
 * Turns the shared colours and the screen scale into the fonts, pixel sizes, palettes and
 * style-sheet text that windows apply. Functions with a scale parameter use the value passed in,
 * so a caller can read uiScale() once and size all its parts alike.
 */
#include "WindowStyle.h"

#include "core/platform/UiScale.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace WindowStyle {

QString ChooseFamily(const QStringList& installedFamilies)
{
    if (installedFamilies.contains(PreferredFamily))
        return PreferredFamily;
    // CJK families found on Linux and macOS, in order of preference.
    static const QStringList fallbacks = {
        QStringLiteral("Microsoft YaHei"),     QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Noto Sans SC"),        QStringLiteral("Source Han Sans SC"),
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("PingFang SC"),         QStringLiteral("Droid Sans Fallback"),
    };
    // The order of the list decides, not that of the installed families: with both PingFang SC and
    // Noto Sans SC present, Noto Sans SC is chosen.
    for (const QString& family : fallbacks) {
        if (installedFamilies.contains(family))
            return family;
    }
    return PreferredFamily;
}

QString Family()
{
    // Set at the first call, which therefore needs a running QGuiApplication; fonts installed
    // later do not change it.
    static const QString family = ChooseFamily(QFontDatabase().families());
    return family;
}

QFont Font(int pointSize)
{
    QFont font(Family());
    font.setPointSize(pointSize);
    return font;
}

double uiScale()
{
    return varnix::UiScale::instance().scale();
}

int scaled(double base, double scale)
{
    return varnix::Scaled(base, scale);
}
int scaled(double base)
{
    return varnix::Scaled(base, uiScale());
}

QString FontSizeStyle(int basePixels, const QString& colour, double scale)
{
    // A base of 14 at scale 1.25 gives 17.5, written as 17px.
    return QStringLiteral("font-size: %1px; color: %2;").arg(scaled(basePixels, scale)).arg(colour);
}

void ApplyDialogPalette(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(DialogBackground));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QString CheckBoxStyle(const QString& textRules, double scale, CheckBoxGround ground)
{
    // The light grey edge stands 3.7:1 or more from every dark window colour (#646464 at the lightest), the dark
    // edge 6:1 from white; the tick is white on the selection blue.
    const bool dark = ground == CheckBoxGround::Dark;
    const QString edge = dark ? LightText : QStringLiteral("#5F5F5F");
    const QString fill = dark ? PanelBackground : QStringLiteral("white");
    // Each arg() fills the lowest marker left, so the order of the calls matters. textRules goes
    // in first, so it must not contain a percent sign followed by a digit. At scale 1.5 the square
    // is 21 px, its border 2 and its radius 4; the lower limits of 1 and 2 px keep border and
    // rounding at small scales.
    return QStringLiteral("QCheckBox{%1}"
                          "QCheckBox::indicator{width:%2px;height:%2px;border:%3px solid %4;border-radius:%5px;"
                          "background-color:%6;}"
                          "QCheckBox::indicator:checked{background-color:%7;image:url(:/Image/Tick.png);}")
        .arg(textRules)
        .arg(scaled(14, scale))
        .arg(std::max(1, qRound(scale)))
        .arg(edge)
        .arg(std::max(2, scaled(3, scale)))
        .arg(fill, SelectedRowBackground);
}

QString SelectedRowsStyle()
{
    // The branch area is drawn apart from the items and needs its own rule.
    return QStringLiteral("QTreeWidget::item:selected{background-color:%1;color:%2;}"
                          "QTreeWidget::branch:selected{background-color:%1;}")
        .arg(SelectedRowBackground, WhiteText);
}

} // namespace WindowStyle
