#include "CanceAccount.h"

#include <QPushButton>

CanceAccount::CanceAccount(QWidget* parent)
    : ConfirmWindow(QStringLiteral("注销账号"), QStringLiteral("确定要注销当前账号吗?"), 13, Qt::FramelessWindowHint,
                    parent)
{
    // Both buttons close the window first; the main window's handlers of "确定" run after this one.
    connect(getPushButton(0), &QPushButton::clicked, this, &QWidget::close);
    connect(getPushButton(1), &QPushButton::clicked, this, &QWidget::close);
}
