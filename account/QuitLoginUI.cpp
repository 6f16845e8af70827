/*
 * Gives ConfirmWindow the title, question and window flags for logging out.
 */
#include "QuitLoginUI.h"

QuitLoginUI::QuitLoginUI(QWidget* parent)
    : ConfirmWindow(QStringLiteral("退出登录"), QStringLiteral("确定要退出Varnix?"), 14,
                    Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, parent)
{
}
