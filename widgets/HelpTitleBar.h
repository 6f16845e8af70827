#pragma once

#include "widgets/SmallTitleBar.h"

// The title bar of the feedback window: the window's icon (shown when the window's icon changes), the title
// "意见与反馈-Varnix" in grey, minimise and close. A press on it moves the window. Lives as the feedback window's
// child; GUI thread only.
class HelpTitleBar : public SmallTitleBar
{
    Q_OBJECT
public:
    explicit HelpTitleBar(QWidget* parent = nullptr);
};
