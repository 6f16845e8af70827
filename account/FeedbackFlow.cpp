/*
 * Opens the feedback window, checks and sends what the user typed there, and acts on the service's
 * reply. A submit runs from OnFeedbackSubmit through AddFeedback to the request pipeline, and the
 * code of the reply comes back in OnFeedbackResult. The window is hidden and emptied without
 * waiting for that reply, so the types and the text are copied out of it first. When the request
 * cannot be sent, the login flow asks for a login instead.
 */
#include "FeedbackFlow.h"

#include "HelpUI.h"
#include "LoginFlow.h"
#include "SiteLinks.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/MessageCatalogue.h"

#include <QCheckBox>
#include <QLabel>
#include <QTextEdit>

using namespace varnix;

bool FeedbackLengthAccepted(const QString& text)
{
    // 499 units pass and 500 do not; a character outside the basic plane, such as an emoji, counts
    // as two.
    return !text.isEmpty() && text.size() <= 499;
}

QJsonObject FeedbackBody(const QJsonArray& types, const QString& content)
{
    return QJsonObject {{QStringLiteral("types"), types}, {QStringLiteral("content"), content}};
}

FeedbackFlow::FeedbackFlow(const AccountContext& context, LoginFlow* login, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_login(login)
{
}

void FeedbackFlow::OnFeedbackButton()
{
    CentreOn(m_context.mainWindow, m_context.helpUi);
    m_context.helpUi->show();
    HidePopups(m_context);
}

void FeedbackFlow::OnHelpButton()
{
    OpenWebLink(SitePageUrl(QStringLiteral("/help")));
    HidePopups(m_context);
}

void FeedbackFlow::OnFeedbackTextChanged()
{
    HelpUI* window = m_context.helpUi;
    window->getLabel(HelpUI::HintLabel)
        ->setVisible(window->getTextEdit(HelpUI::DescriptionEdit)->toPlainText().isEmpty());
    HidePopups(m_context);
}

void FeedbackFlow::OnHelpHidden()
{
    Empty();
}

void FeedbackFlow::Empty()
{
    HelpUI* window = m_context.helpUi;
    window->getTextEdit(HelpUI::DescriptionEdit)->clear();
    // Runs over the same key range as OnFeedbackSubmit, so whatever can be sent as a category is
    // also cleared.
    for (int key = HelpUI::FirstCategory; key <= HelpUI::LastCategory; ++key)
        window->getCheckBox(key)->setChecked(false);
}

void FeedbackFlow::OnFeedbackSubmit()
{
    HelpUI* window = m_context.helpUi;
    const QString text = window->getTextEdit(HelpUI::DescriptionEdit)->toPlainText();
    if (!FeedbackLengthAccepted(text)) {
        ShowBox(Box::FeedbackLength);
        return;
    }
    QJsonArray types;
    // A category travels as the key of its box.
    for (int key = HelpUI::FirstCategory; key <= HelpUI::LastCategory; ++key) {
        if (window->getCheckBox(key)->isChecked())
            types.append(QString::number(key));
    }
    AddFeedback(types, text);
    // Whatever happened to the submission, the window closes empty.
    window->hide();
    Empty();
}

void FeedbackFlow::AddFeedback(const QJsonArray& types, const QString& content)
{
    RequestHooks hooks(this);
    hooks.result = [this](int code, const QJsonObject&) { OnFeedbackResult(code); };
    // The pipeline refuses the request when nobody is logged in.
    if (!m_context.pipeline || !m_context.pipeline->SendFeedback(FeedbackBody(types, content), hooks))
        m_login->AskForLogin(Box::LogInFirst);
}

void FeedbackFlow::OnFeedbackResult(int code)
{
    if (code == 200) {
        ShowFeedbackThanks();
    } else if (code == 501) {
        // Code 501 ends the login on this side: an empty token replaces the stored one and the
        // logged-in state goes with it.
        if (m_context.writeConfig)
            m_context.writeConfig(QStringLiteral("Token"), QString());
        SetLoggedIn(m_context, false);
        m_context.helpUi->hide();
    }
}

void FeedbackFlow::ShowFeedbackThanks()
{
    ShowBox(Box::FeedbackSent);
}
