#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class VersionTitle;

// The login panel: user name, password with an eye button, automatic login, the agreement, the login and register
// buttons and the links to the web site. It emits loginsuccess when the login button is clicked with the agreement
// ticked; the main window does the rest. Made once without a parent, application-modal, hidden and shown again;
// it keeps its texts between showings. GUI thread only.
class LoginBtnAction : public QWidget
{
    Q_OBJECT
public:
    LoginBtnAction();

    enum LabelKey { UserNameCaption = 1, PasswordCaption = 2, ForgottenLink = 3, AgreementLink = 4, LegalLink = 5 };
    enum PushButtonKey { LoginButton = 0, RegisterButton = 1, EyeButton = 2 };
    enum LineEditKey { UserNameEdit = 0, PasswordEdit = 1 };
    enum CheckBoxKey { AutoLoginBox = 0, AgreementBox = 1 };

    QLabel* getLabel(int key) const { return m_labels.get(key); }
    QPushButton* getPushButton(int key) const { return m_buttons.get(key); }
    QLineEdit* getLineEdit(int key) const { return m_edits.get(key); }
    QCheckBox* getCheckBox(int key) const { return m_checks.get(key); }
    VersionTitle* titleBar() const { return m_title; }

    void OnLoginClicked();

signals:
    void loginsuccess();

private:
    VersionTitle* m_title = nullptr;
    WidgetMap<QLabel> m_labels; // 1 "用户名：", 2 "密   码：", 3 forgotten password, 4 agreement, 5 legal statement
    WidgetMap<QPushButton> m_buttons; // 0 login, 1 register, 2 show/hide password
    WidgetMap<QLineEdit> m_edits; // 0 user name, 1 password
    WidgetMap<QCheckBox> m_checks; // 0 automatic login, 1 agreement
};
