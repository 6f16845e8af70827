/*
 * Makes the account windows in separate start-up steps, hands them out and deletes them at the
 * end. Each step skips a window that already exists, so repeating one does no harm. FillContext
 * copies plain pointers, so it belongs after the steps whose windows the flows need.
 */
#include "AccountWindows.h"

#include "AccountContext.h"
#include "CanceAccount.h"
#include "HelpUI.h"
#include "LoginBtnAction.h"
#include "QueryUi.h"
#include "QuitLoginUI.h"
#include "Verification.h"

AccountWindows::~AccountWindows()
{
    // A QPointer turns null when its window is destroyed elsewhere, so such a window is not
    // deleted twice, and deleting null does nothing.
    delete m_login.data();
    delete m_help.data();
    delete m_verification.data();
    delete m_quitLogin.data();
    delete m_cancelAccount.data();
    delete m_query.data();
}

void AccountWindows::CreateQueryWindow()
{
    if (!m_query)
        m_query = new QueryUi;
}

void AccountWindows::CreateConfirmations()
{
    if (!m_cancelAccount)
        m_cancelAccount = new CanceAccount;
    if (!m_quitLogin)
        m_quitLogin = new QuitLoginUI;
    if (!m_verification)
        m_verification = new Verification;
}

void AccountWindows::CreateFeedbackAndLogin()
{
    if (!m_help)
        m_help = new HelpUI;
    if (!m_login) {
        m_login = new LoginBtnAction;
        // Set once at creation, before the panel is first shown, since a modality change on a
        // visible window takes effect only after it is hidden and shown again.
        m_login->setWindowModality(Qt::ApplicationModal);
    }
}

QueryUi* AccountWindows::query() const
{
    return m_query;
}

CanceAccount* AccountWindows::cancelAccount() const
{
    return m_cancelAccount;
}

QuitLoginUI* AccountWindows::quitLogin() const
{
    return m_quitLogin;
}

Verification* AccountWindows::verification() const
{
    return m_verification;
}

HelpUI* AccountWindows::help() const
{
    return m_help;
}

LoginBtnAction* AccountWindows::login() const
{
    return m_login;
}

void AccountWindows::FillContext(AccountContext& context) const
{
    // The context receives the pointers as they are now: a window made later stays null there, and
    // one destroyed later is not cleared as it would be in the QPointer.
    context.loginUi = m_login;
    context.quitLoginUi = m_quitLogin;
    context.cancelAccountUi = m_cancelAccount;
    context.verificationUi = m_verification;
    context.queryUi = m_query;
    context.helpUi = m_help;
}
