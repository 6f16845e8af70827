/*
 * Hands SmallTitleBar the look of the feedback window's bar and greys the title.
 */
#include "HelpTitleBar.h"

#include "widgets/WindowStyle.h"

#include <QLabel>

namespace {

SmallTitleBar::Look HelpLook()
{
    SmallTitleBar::Look look;
    look.height = 35;
    look.background = WindowStyle::PanelBackground;
    look.iconSide = 20;
    look.title = QStringLiteral("意见与反馈-Varnix");
    look.titlePointSize = 12;
    // Both side margins stay 10 px at every scale.
    look.scaleLeftMargin = false;
    look.scaleRightMargin = false;
    return look;
}

} // namespace

HelpTitleBar::HelpTitleBar(QWidget* parent)
    : SmallTitleBar(HelpLook(), parent)
{
    // The base constructor has already given label 1 a white style sheet; this call replaces it.
    getLabel(1)->setStyleSheet(QStringLiteral("color:gray;"));
}
