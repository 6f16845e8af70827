#pragma once

#include "AccountContext.h"

#include <QObject>

class LoginFlow;

// The account cancellation: the confirmation's "确定" opens the verification dialog, a solved puzzle asks the
// service for a code, and the four digits cancel the account, after which the logged-out state is shown and the
// remembered login values are overwritten.
// Lives on the GUI thread for the whole run; the replies are handled there, in the order the requests produce them.
class CancelAccountFlow : public QObject
{
    Q_OBJECT
public:
    CancelAccountFlow(const AccountContext& context, LoginFlow* login, QObject* parent = nullptr);

    // Opens the verification dialog (after the confirmation closed itself).
    void OnCancelAccountOk();
    void OnCancelAccountCancel() { }
    // The dialog's "注销账号": all four boxes filled, or a warning.
    void OnSendVerification();
    void OnStartSendVerification() { SendVerificationCode(); }

    void SendVerificationCode();
    void SignOut(const QString& code);

    void OnVerificateSuccess();
    void OnVerificateFailed();

signals:
    // The service cancelled the account; handled after what is already queued.
    void VerificateSuccess();
    // The service refused the code.
    void VerificateFailed();

private:
    void OnCodeResult(int code);
    void OnSignOutResult(int code);
    void EndLoginOnExpiry();

    AccountContext m_context;
    LoginFlow* m_login = nullptr;
};

// The bodies of the two requests.
QJsonObject VerificationCodeBody();
QJsonObject SignOutBody(const QString& code);
