/*
 * Builds the account flows and connects the windows' signals to them, after which control runs
 * from a window straight to its flow. The cancellation, record query and feedback flows share the
 * one login flow, so it is made before them. The windows are wired last, when each receiver
 * exists. Windows must already be in the context at construction, because the wiring is done once
 * and a null one is passed over.
 */
#include "AccountFlows.h"

#include "CanceAccount.h"
#include "CancelAccountFlow.h"
#include "FeedbackFlow.h"
#include "HelpUI.h"
#include "LoginBtnAction.h"
#include "LoginFlow.h"
#include "LogoutFlow.h"
#include "NoticeFlow.h"
#include "QueryUi.h"
#include "QuitLoginUI.h"
#include "RecordQueryFlow.h"
#include "SettingsMenuHandler.h"
#include "Verification.h"
#include "core/net/RequestPipeline.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

AccountFlows::AccountFlows(const AccountContext& context, QObject* parent)
    : QObject(parent)
{
    // Each flow gets this object as its QObject parent and is deleted with it.
    m_login = new LoginFlow(context, this);
    m_logout = new LogoutFlow(context, this);
    m_cancelAccount = new CancelAccountFlow(context, m_login, this);
    m_recordQuery = new RecordQueryFlow(context, m_login, this);
    m_feedback = new FeedbackFlow(context, m_login, this);
    m_notices = new NoticeFlow(context, this);
    m_settingsMenu = new SettingsMenuHandler(context, this);
    // The rows are registered in the order in which AddAccountMenuItems appends them, each with
    // its Chinese and English text and the window that belongs to it; keep both lists in step.
    m_settingsMenu->addRow({QStringLiteral("退出登录"), QStringLiteral("Logout")}, context.quitLoginUi);
    m_settingsMenu->addRow({QStringLiteral("注销账号"), QStringLiteral("CancelAccount")}, context.cancelAccountUi);
    // Must stay last: the connections use the flow pointers set above.
    ConnectWindows(context);
}

void AccountFlows::ShowLoginPanel()
{
    m_login->ShowLoginPanel();
}

void AccountFlows::PrefillLoginPanel()
{
    m_login->PrefillLoginPanel();
}

void AccountFlows::OnNeedLogin()
{
    // Goes through the same path as a flow that finds nobody logged in, so both openings of the
    // panel behave alike.
    ShowLoginPanel();
}

void AccountFlows::ConnectWindows(const AccountContext& context)
{
    // A 501 reply reaches the reset after the request's own handler and the transport's box, in that order: all
    // three are posted to this thread as they happen.
    if (context.pipeline)
        connect(context.pipeline, &varnix::RequestPipeline::LoginExpired, m_logout, &LogoutFlow::ResetToLoggedOut,
                Qt::QueuedConnection);

    if (LoginBtnAction* panel = context.loginUi) {
        // Despite its name, this signal leads to the submit handler, so it starts a login attempt.
        connect(panel, &LoginBtnAction::loginsuccess, m_login, &LoginFlow::OnLoginSubmit);
        connect(panel->getPushButton(LoginBtnAction::RegisterButton), &QPushButton::clicked, m_login,
                &LoginFlow::OnRegisterButton);
        connect(panel->getPushButton(LoginBtnAction::EyeButton), &QPushButton::clicked, m_login,
                &LoginFlow::OnTogglePasswordVisible);
    }
    if (QuitLoginUI* quit = context.quitLoginUi) {
        connect(quit->getPushButton(QuitLoginUI::OkButton), &QPushButton::clicked, m_logout,
                &LogoutFlow::OnQuitLoginOk);
        connect(quit->getPushButton(QuitLoginUI::CancelButton), &QPushButton::clicked, m_logout,
                &LogoutFlow::OnQuitLoginCancel);
    }
    // CanceAccount connects both buttons to close() in its own constructor. Slots run in the order
    // of connection, so the confirmation is already closed when the flow's handler opens the
    // verification dialog.
    if (CanceAccount* cancel = context.cancelAccountUi) {
        connect(cancel->getPushButton(CanceAccount::OkButton), &QPushButton::clicked, m_cancelAccount,
                &CancelAccountFlow::OnCancelAccountOk);
        connect(cancel->getPushButton(CanceAccount::CancelButton), &QPushButton::clicked, m_cancelAccount,
                &CancelAccountFlow::OnCancelAccountCancel);
    }
    // The two signals have separate jobs: SendVerification submits the typed digits to cancel the
    // account, while startSendVerification requests a code from the service.
    if (Verification* verification = context.verificationUi) {
        connect(verification, &Verification::SendVerification, m_cancelAccount, &CancelAccountFlow::OnSendVerification);
        connect(verification, &Verification::startSendVerification, m_cancelAccount,
                &CancelAccountFlow::OnStartSendVerification);
    }
    if (HelpUI* help = context.helpUi) {
        connect(help, &HelpUI::ishide, m_feedback, &FeedbackFlow::OnHelpHidden);
        connect(help->getPushButton(HelpUI::SubmitButton), &QPushButton::clicked, m_feedback,
                &FeedbackFlow::OnFeedbackSubmit);
        // textChanged also fires when code sets or clears the text, so the handler runs for those
        // changes too.
        connect(help->getTextEdit(HelpUI::DescriptionEdit), &QTextEdit::textChanged, m_feedback,
                &FeedbackFlow::OnFeedbackTextChanged);
    }
    // currentChanged likewise follows a tab change made by code, not just a click by the user.
    if (QueryUi* query = context.queryUi)
        connect(query->getTabWidget(QueryUi::PageTabs), &QTabWidget::currentChanged, m_recordQuery,
                &RecordQueryFlow::OnQueryTabChanged);
}
