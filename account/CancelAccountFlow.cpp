/*
 * Runs the account cancellation from the verification dialog to the logged-out frame. The dialog's
 * signals start one of two requests, and each reply's code picks the next step: 200 goes on, 501
 * ends the login, and other codes count as a refusal. An accepted cancellation comes back through
 * a queued signal, so its clean-up runs in a later turn of the event loop. The login flow is
 * borrowed for overwriting the remembered values.
 */
#include "CancelAccountFlow.h"

#include "LoginBtnAction.h"
#include "LoginFlow.h"
#include "Verification.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QJsonObject>
#include <QLineEdit>

using namespace varnix;

QJsonObject VerificationCodeBody()
{
    return QJsonObject {{QStringLiteral("type"), QStringLiteral("1")}};
}

QJsonObject SignOutBody(const QString& code)
{
    return QJsonObject {{QStringLiteral("verificationCode"), code}};
}

CancelAccountFlow::CancelAccountFlow(const AccountContext& context, LoginFlow* login, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_login(login)
{
    // Queued, so the reply handler returns before the dialog and frame are reset; the failure
    // signal below has no such delay and runs within the emit on this thread.
    connect(this, &CancelAccountFlow::VerificateSuccess, this, &CancelAccountFlow::OnVerificateSuccess,
            Qt::QueuedConnection);
    connect(this, &CancelAccountFlow::VerificateFailed, this, &CancelAccountFlow::OnVerificateFailed);
}

void CancelAccountFlow::OnCancelAccountOk()
{
    Verification* dialog = m_context.verificationUi;
    if (!dialog)
        return;
    // The dialog is reused between attempts, so a countdown left from an earlier one is reset
    // before it is shown.
    dialog->resetCountdown();
    dialog->getLineEdit(Verification::FirstCodeEdit)->setFocus(Qt::OtherFocusReason);
    CentreOn(m_context.mainWindow, dialog);
    // Modality must be set before show() to take effect for this showing.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void CancelAccountFlow::OnSendVerification()
{
    Verification* dialog = m_context.verificationUi;
    // An incomplete code stops here with a warning; no request goes out and the dialog stays open
    // for the missing digits.
    if (!dialog->codeComplete()) {
        ShowBox(Box::FillCode);
        return;
    }
    SignOut(dialog->code());
}

void CancelAccountFlow::SendVerificationCode()
{
    if (!m_context.pipeline)
        return;
    RequestHooks hooks(this);
    // Only the result code matters for this request; the reply's JSON is ignored.
    hooks.result = [this](int code, const QJsonObject&) { OnCodeResult(code); };
    m_context.pipeline->SendVerificationCode(VerificationCodeBody(), hooks);
}

void CancelAccountFlow::SignOut(const QString& code)
{
    if (!m_context.pipeline)
        return;
    RequestHooks hooks(this);
    hooks.result = [this](int result, const QJsonObject&) { OnSignOutResult(result); };
    m_context.pipeline->SendSignOut(SignOutBody(code), hooks);
}

// A reply never touches the countdown.
void CancelAccountFlow::OnCodeResult(int code)
{
    // Success and refusal are only logged, and the user can go on with the dialog in either case;
    // 501 alone changes state.
    if (code == 200)
        qCDebug(lcAccount) << "获取成功";
    else if (code == 501)
        EndLoginOnExpiry();
    else
        qCDebug(lcAccount) << "获取失败";
}

void CancelAccountFlow::OnSignOutResult(int code)
{
    // On 200 the dialog stays up until the queued handler closes it. A refusal empties the boxes
    // and leaves the dialog open for another try.
    if (code == 200) {
        qCDebug(lcAccount) << "验证成功";
        emit VerificateSuccess();
    } else if (code == 501) {
        EndLoginOnExpiry();
    } else {
        qCDebug(lcAccount) << "验证失败";
        if (m_context.verificationUi)
            m_context.verificationUi->clearCode();
        emit VerificateFailed();
    }
}

void CancelAccountFlow::EndLoginOnExpiry()
{
    // Clears the stored token and the login flag and hides the dialog, but leaves the button and
    // menu rows alone; the pipeline's LoginExpired signal leads to the logout flow's reset.
    if (m_context.writeConfig)
        m_context.writeConfig(QStringLiteral("Token"), QString());
    SetLoggedIn(m_context, false);
    if (m_context.verificationUi)
        m_context.verificationUi->hide();
}

void CancelAccountFlow::OnVerificateFailed()
{
    m_context.verificationUi->clearCode();
}

void CancelAccountFlow::OnVerificateSuccess()
{
    // The displays fall back to the neutral text "user" in place of the cancelled id.
    SetUserIdDisplays(m_context, QStringLiteral("user"));
    if (Verification* dialog = m_context.verificationUi) {
        dialog->clearCode();
        dialog->resetCountdown();
        dialog->close();
    }
    SetLoggedIn(m_context, false);
    ResetLoginButton(m_context, QStringLiteral("登录"));
    if (LoginBtnAction* panel = m_context.loginUi) {
        panel->getLineEdit(LoginBtnAction::PasswordEdit)->clear();
        panel->getLineEdit(LoginBtnAction::UserNameEdit)->clear();
    }
    // Relies on the two account rows standing at 3 and 4, and must run once per login, as a second
    // call would remove whatever rows had followed them.
    RemoveAccountMenuItems(m_context);
    if (m_login) {
        // The remembered values are overwritten, not deleted: a reader of these keys finds the
        // word "NULL" for name and password and "0" for the login state.
        m_login->EncryptAndStore(QStringLiteral("username"), QStringLiteral("NULL"));
        m_login->EncryptAndStore(QStringLiteral("password"), QStringLiteral("NULL"));
        m_login->EncryptAndStore(QStringLiteral("loginstate"), QStringLiteral("0"));
    }
    // Posted so that the texts are redone after this handler has finished and after events already
    // queued; using this object as the context drops the call if the flow is destroyed first.
    PostTo(this, [this]() { ApplyLanguage(m_context); });
}
