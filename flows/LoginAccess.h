#pragma once

#include <QString>

#include <functional>

// What the archive roads need of the account side, as the main window answers it: who the title bar shows as
// logged in, the login flag, the stored token, the login panel and the forgetting of an expired login. Set once by
// the owner; a test hands in its own answers. GUI thread only.
struct LoginAccess
{
    // The title bar's login button text, and whether it says that nobody is logged in.
    std::function<QString()> buttonText;
    std::function<bool()> buttonSaysLoggedOut;
    // The login flag the request pipeline keeps.
    std::function<bool()> loggedIn;
    // The token in the store ("" when none).
    std::function<QString()> storedToken;
    // The login panel, shown where it last stood and filled from the remembered values; or only filled.
    std::function<void()> showLoginPanel;
    std::function<void()> prefillLoginPanel;
    // A reply said the login expired: the stored token is emptied and the login flag cleared.
    std::function<void()> forgetExpiredLogin;

    // What a pack names as its user: the logged-in button's text, or "user".
    QString PackUserName() const { return buttonSaysLoggedOut() ? QStringLiteral("user") : buttonText(); }
};
