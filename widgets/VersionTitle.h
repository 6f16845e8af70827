#pragma once

#include "widgets/SmallTitleBar.h"

// The small title bar of the secondary windows (skin, advanced settings, language, login, query, file chooser,
// user picker, version): logo, title ("软件版本" until the window sets its own through getLabel(1)), minimise, close.
// Created without a parent and placed at the top of its window's layout, whose child it becomes; GUI thread.
class VersionTitle : public SmallTitleBar
{
    Q_OBJECT

public:
    explicit VersionTitle(QWidget* parent = nullptr);

signals:
    // The close button has closed the bar's window.
    void sendclosewindow();

protected:
    void afterClose() override;
};
