/*
 * Gives two dialog title bars a common look that differs in title, point size and margin scaling;
 * each constructor passes its Look to SmallTitleBar.
 */
#include "DialogTitleBars.h"

#include "widgets/WindowStyle.h"

namespace {

SmallTitleBar::Look DialogLook(const QString& title, int titlePointSize, bool scaleMargins)
{
    SmallTitleBar::Look look;
    look.height = 25;
    look.background = WindowStyle::DialogTitleBackground;
    look.iconSide = 15;
    look.title = title;
    look.titlePointSize = titlePointSize;
    // One flag drives both sides, so left and right margins scale together or not at all.
    look.scaleLeftMargin = scaleMargins;
    look.scaleRightMargin = scaleMargins;
    return look;
}

} // namespace

CompressTitleBar::CompressTitleBar(QWidget* parent)
    : SmallTitleBar(DialogLook(QStringLiteral("压缩文件名和参数-Varnix"), 10, true), parent)
{
}

DeCompressTitleBar::DeCompressTitleBar(QWidget* parent)
    : SmallTitleBar(DialogLook(QStringLiteral("解压文件名和参数-Varnix"), 11, false), parent)
{
}
