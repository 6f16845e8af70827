#include "VersionTitle.h"

#include "widgets/WindowStyle.h"

namespace {

SmallTitleBar::Look VersionLook()
{
    SmallTitleBar::Look look;
    look.height = 30;
    look.background = WindowStyle::SmallTitleBackground;
    look.iconSide = 20;
    look.iconPicture = QStringLiteral(":/Logo.ico");
    look.title = QStringLiteral("软件版本");
    look.titlePointSize = 12;
    // The left margin stays 10 px at every scale; the right one follows the scale.
    look.scaleLeftMargin = false;
    look.scaleRightMargin = true;
    return look;
}

} // namespace

VersionTitle::VersionTitle(QWidget* parent)
    : SmallTitleBar(VersionLook(), parent)
{
}

void VersionTitle::afterClose()
{
    emit sendclosewindow();
}
