#pragma once

#include "widgets/SmallTitleBar.h"

// The title bar of the packing dialog: icon, "压缩文件名和参数-Varnix", minimise and close. Its side margins follow
// the UI scale. A child of the dialog, which installs the bar as an event filter on itself; GUI thread.
class CompressTitleBar : public SmallTitleBar
{
    Q_OBJECT

public:
    explicit CompressTitleBar(QWidget* parent);
};

// The title bar of the unpacking dialog: as the packing dialog's, with "解压文件名和参数-Varnix" in 11 pt and side
// margins of 10 px at every scale.
class DeCompressTitleBar : public SmallTitleBar
{
    Q_OBJECT

public:
    explicit DeCompressTitleBar(QWidget* parent);
};
