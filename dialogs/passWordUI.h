#pragma once

#include "dialogs/OneFieldWindow.h"

class QLabel;

// The password prompt shown before an archive's catalog is read: one password field ("密码:") with a grey hint
// inside it while it is empty, and the buttons 确认 and 取消. It checks nothing; the main window answers its buttons.
// Created once by the main window without a parent and kept for the whole run; GUI thread only.
class passWordUI : public OneFieldWindow
{
    Q_OBJECT

public:
    explicit passWordUI(QWidget* parent = nullptr);

    // Line edit 0: the password.
    enum FieldKey { PasswordEdit = FieldEdit };

    // Shows the hint while the field is exactly empty, also after a change made by code.
    void OnPasswordChanged();

private:
    QLabel* m_hint = nullptr; // in no map: only the change handler shows and hides it
};
