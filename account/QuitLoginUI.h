#pragma once

#include "mainwindow/WidgetMap.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The logout confirmation: "退出登录" with the question whether to leave Varnix, and the buttons "确定" and "取消".
// Made once by the main window without a parent, hidden and shown again; GUI thread only.
class QuitLoginUI : public QWidget
{
    Q_OBJECT
public:
    explicit QuitLoginUI(QWidget* parent = nullptr);

    QLabel* getLabel(int key) const { return m_labels.get(key); }
    QPushButton* getPushButton(int key) const { return m_buttons.get(key); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    WidgetMap<QLabel> m_labels; // 0 title, 1 question
    WidgetMap<QPushButton> m_buttons; // 0 "确定", 1 "取消"
};
