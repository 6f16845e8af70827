#include "WindowStyle.h"

#include "core/platform/UiScale.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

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
    for (const QString& family : fallbacks) {
        if (installedFamilies.contains(family))
            return family;
    }
    return PreferredFamily;
}

QString Family()
{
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
    return QStringLiteral("font-size: %1px; color: %2;").arg(scaled(basePixels, scale)).arg(colour);
}

void ApplyDialogPalette(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(DialogBackground));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QString SelectedRowsStyle()
{
    return QStringLiteral("QTreeWidget::item:selected{background-color:%1;color:%2;}"
                          "QTreeWidget::branch:selected{background-color:%1;}")
        .arg(SelectedRowBackground, WhiteText);
}

} // namespace WindowStyle
