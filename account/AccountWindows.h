#pragma once

#include <QPointer>

struct AccountContext;
class CanceAccount;
class HelpUI;
class LoginBtnAction;
class QueryUi;
class QuitLoginUI;
class Verification;

// The account windows of the main window: the query window, the logout and cancellation confirmations, the
// verification dialog, the feedback window and the login panel (application-modal). Each is made once, in the
// start-up step that builds it, kept for the whole run and deleted with the holder; a window not made yet is null.
// GUI thread.
class AccountWindows
{
public:
    AccountWindows() = default;
    ~AccountWindows();
    AccountWindows(const AccountWindows&) = delete;
    AccountWindows& operator=(const AccountWindows&) = delete;

    // The query window (the tool bar's step).
    void CreateQueryWindow();
    // The logout and cancellation confirmations and the verification dialog.
    void CreateConfirmations();
    // The feedback window and the login panel, application-modal.
    void CreateFeedbackAndLogin();

    QueryUi* query() const;
    CanceAccount* cancelAccount() const;
    QuitLoginUI* quitLogin() const;
    Verification* verification() const;
    HelpUI* help() const;
    LoginBtnAction* login() const;

    // Hands the windows to the account flows' context.
    void FillContext(AccountContext& context) const;

private:
    QPointer<QueryUi> m_query;
    QPointer<CanceAccount> m_cancelAccount;
    QPointer<QuitLoginUI> m_quitLogin;
    QPointer<Verification> m_verification;
    QPointer<HelpUI> m_help;
    QPointer<LoginBtnAction> m_login;
};
