#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The password prompt shown before an archive's catalog is read: one password field with a grey hint inside it
// while it is empty, and the buttons 确认 and 取消. It checks nothing; the main window answers its buttons. Created
// once by the main window without a parent and kept for the whole run; GUI thread only.
class passWordUI : public QWidget
{
    Q_OBJECT

public:
    explicit passWordUI(QWidget* parent = nullptr);

    // Label 0 "密码:"; push button 0 确认, 1 取消; line edit 0 the password. Null for another key.
    enum Key { CaptionLabel = 0, OkButton = 0, CancelButton = 1, PasswordEdit = 0 };
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    QLineEdit* getLineEdit(int key) const { return m_lineEditMap.get(key); }

    // Shows the hint while the field is exactly empty, also after a change made by code.
    void OnPasswordChanged();

private:
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QPushButton> m_pushButtonMap;
    WidgetMap<QLineEdit> m_lineEditMap;
    QLabel* m_hint = nullptr; // in no map: only the change handler shows and hides it
};
