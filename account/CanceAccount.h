#pragma once

#include "mainwindow/WidgetMap.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The account-cancellation confirmation: "注销账号" with its question and the buttons "确定" and "取消", both of
// which close it (the main window opens the verification after "确定"). Made once without a parent; GUI thread only.
class CanceAccount : public QWidget
{
    Q_OBJECT
public:
    explicit CanceAccount(QWidget* parent = nullptr);

    QLabel* getLabel(int key) const { return m_labels.get(key); }
    QPushButton* getPushButton(int key) const { return m_buttons.get(key); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    WidgetMap<QLabel> m_labels; // 0 title, 1 question
    WidgetMap<QPushButton> m_buttons; // 0 "确定", 1 "取消"
};
