#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The small confirmation windows of the account (logout, account cancellation): a 400 x 240 frameless window with
// rounded corners on the dialog background, a title, a line, a question and a bar of two buttons "确定" and "取消".
// A press anywhere on it moves it. Made once without a parent and shown again; GUI thread only.
class ConfirmWindow : public QWidget
{
    Q_OBJECT
public:
    enum LabelKey { TitleLabel = 0, QuestionLabel = 1 };
    enum PushButtonKey { OkButton = 0, CancelButton = 1 };

    QLabel* getLabel(int key) const { return m_labels.get(key); }
    QPushButton* getPushButton(int key) const { return m_buttons.get(key); }

protected:
    ConfirmWindow(const QString& title, const QString& question, int buttonPointSize, Qt::WindowFlags flags,
                  QWidget* parent);
    void mousePressEvent(QMouseEvent* event) override;

private:
    WidgetMap<QLabel> m_labels; // 0 title, 1 question
    WidgetMap<QPushButton> m_buttons; // 0 "确定", 1 "取消"
};
