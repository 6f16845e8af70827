#pragma once

#include "AccountContext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

class LoginFlow;

// A feedback text is accepted with 1 to 499 characters (UTF-16 code units), blanks and line breaks included.
bool FeedbackLengthAccepted(const QString& text);
// The body of a feedback: the checked category codes ("0" to "3") and the text as typed.
QJsonObject FeedbackBody(const QJsonArray& types, const QString& content);

// The feedback window's flows and the help page: opening, the hint, emptying on every hide, the checks and the
// request. Lives on the GUI thread for the whole run; the reply is handled there.
class FeedbackFlow : public QObject
{
    Q_OBJECT
public:
    FeedbackFlow(const AccountContext& context, LoginFlow* login, QObject* parent = nullptr);

    void OnFeedbackButton();
    void OnHelpButton();
    void OnFeedbackTextChanged();
    void OnHelpHidden();
    void OnFeedbackSubmit();
    void AddFeedback(const QJsonArray& types, const QString& content);

private:
    void OnFeedbackResult(int code);
    void ShowFeedbackThanks();
    void Empty();

    AccountContext m_context;
    LoginFlow* m_login = nullptr;
};
