#include "CanceAccount.h"

#include "AccountStyle.h"
#include "mainwindow/FramelessMove.h"
#include "mainwindow/WindowStyle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

CanceAccount::CanceAccount(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    const AccountStyle::ConfirmParts parts
        = AccountStyle::BuildConfirmWindow(this, QStringLiteral("注销账号"), QStringLiteral("确定要注销当前账号吗?"),
                                           QStringLiteral("确定"), QStringLiteral("取消"), 13, WindowStyle::uiScale());
    m_labels.insert(0, parts.title);
    m_labels.insert(1, parts.question);
    m_buttons.insert(0, parts.ok);
    m_buttons.insert(1, parts.cancel);
    // Both buttons close the window first; the main window's handlers of "确定" run after this one.
    connect(parts.ok, &QPushButton::clicked, this, &QWidget::close);
    connect(parts.cancel, &QPushButton::clicked, this, &QWidget::close);
}

void CanceAccount::mousePressEvent(QMouseEvent* event)
{
    HandleFramelessPress(this, event);
    QWidget::mousePressEvent(event);
    event->ignore();
}
