#include "QuitLoginUI.h"

#include "AccountStyle.h"
#include "mainwindow/FramelessMove.h"
#include "mainwindow/WindowStyle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

QuitLoginUI::QuitLoginUI(QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const AccountStyle::ConfirmParts parts
        = AccountStyle::BuildConfirmWindow(this, QStringLiteral("退出登录"), QStringLiteral("确定要退出Varnix?"),
                                           QStringLiteral("确定"), QStringLiteral("取消"), 14, WindowStyle::uiScale());
    m_labels.insert(0, parts.title);
    m_labels.insert(1, parts.question);
    m_buttons.insert(0, parts.ok);
    m_buttons.insert(1, parts.cancel);
}

void QuitLoginUI::mousePressEvent(QMouseEvent* event)
{
    HandleFramelessPress(this, event);
    QWidget::mousePressEvent(event);
    event->ignore();
}
