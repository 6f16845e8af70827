/*
 * Sends the logout request and brings the account state, the stored token and the interface in
 * line with the reply. A confirmed logout goes from OnQuitLoginOk through Logout to
 * OnLogoutResult, where code 200 runs the full reset and 501 a shorter one. ResetToLoggedOut is a
 * separate entry that sends no request.
 */
#include "LogoutFlow.h"

#include "LoginBtnAction.h"
#include "QuitLoginUI.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/Logging.h"

#include <QCheckBox>
#include <QDebug>
#include <QLineEdit>

using namespace varnix;

LogoutFlow::LogoutFlow(const AccountContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

void LogoutFlow::OnQuitLoginOk()
{
    Logout();
}

void LogoutFlow::OnQuitLoginCancel()
{
    if (m_context.quitLoginUi)
        m_context.quitLoginUi->close();
}

void LogoutFlow::Logout()
{
    if (!m_context.pipeline)
        return;
    RequestHooks hooks(this);
    // The reply body is ignored; the code alone decides what happens.
    hooks.result = [this](int code, const QJsonObject&) { OnLogoutResult(code); };
    m_context.pipeline->SendLogout(hooks);
}

void LogoutFlow::OnLogoutResult(int code)
{
    qCDebug(lcAccount) << "result:" << code;
    if (code == 200) {
        qCDebug(lcAccount) << "退出成功！";
        SetLoggedIn(m_context, false);
        OnLogoutSucceeded();
        ApplyLanguage(m_context);
    } else if (code == 501) {
        qCDebug(lcAccount) << "登录信息失效";
        if (m_context.quitLoginUi)
            m_context.quitLoginUi->hide();
        // An empty token makes the automatic login at the next start stop early.
        if (m_context.writeConfig)
            m_context.writeConfig(QStringLiteral("Token"), QString());
        SetLoggedIn(m_context, false);
    }
}

void LogoutFlow::OnLogoutSucceeded()
{
    if (m_context.writeConfig)
        m_context.writeConfig(QStringLiteral("Token"), QString());
    if (m_context.quitLoginUi)
        m_context.quitLoginUi->close();
    SetUserIdDisplays(m_context, QStringLiteral("user"));
    ResetLoginButton(m_context, InterfaceIsChinese(m_context) ? QStringLiteral("登录") : QStringLiteral("Login"));
    if (LoginBtnAction* panel = m_context.loginUi) {
        // With automatic login ticked the password stays in the edit for the next login.
        if (!panel->getCheckBox(LoginBtnAction::AutoLoginBox)->isChecked())
            panel->getLineEdit(LoginBtnAction::PasswordEdit)->clear();
        qCDebug(lcAccount) << "账号:" << panel->getLineEdit(LoginBtnAction::UserNameEdit)->text();
    }
    RemoveAccountMenuItems(m_context);
    if (m_context.setSettingsMenuTexts)
        m_context.setSettingsMenuTexts();
}

void LogoutFlow::ResetToLoggedOut()
{
    SetLoggedIn(m_context, false);
    ResetLoginButton(m_context, QStringLiteral("登录"));
    RemoveAccountMenuItems(m_context);
    // The language is applied from the event queue, after this call has returned, unlike in
    // OnLogoutResult, where it follows directly.
    PostTo(this, [this]() { ApplyLanguage(m_context); });
}
