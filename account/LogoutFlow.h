#pragma once

#include "AccountContext.h"

#include <QObject>

// The logout and the logged-out state: the confirmation window's buttons, the logout request and its reply, and
// the reset that follows an expired login (a 501 reply to any request that asks for it).
// Lives on the GUI thread for the whole run; the replies are handled there, in the order the requests produce them
// (a 501 reply: the request's own handler, the transport's box, then the reset).
class LogoutFlow : public QObject
{
    Q_OBJECT
public:
    LogoutFlow(const AccountContext& context, QObject* parent = nullptr);

    void OnQuitLoginOk();
    void OnQuitLoginCancel();
    // Sends the logout; every call sends one more request.
    void Logout();
    // After a logout the service accepted.
    void OnLogoutSucceeded();
    // The logged-out state after an expired login: flag, login button, menu rows and language; no store write.
    void ResetToLoggedOut();

private:
    void OnLogoutResult(int code);

    AccountContext m_context;
};
