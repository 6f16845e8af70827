#pragma once

#include "AccountContext.h"
#include "core/platform/MessageCatalogue.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

// The login: the panel's submit, the remembered login values (stored enciphered under this installation's key),
// the password enciphered under the shipped key, the login request and its reply, the fill of the panel from the
// remembered values and the automatic login at start.
//
// Lives on the GUI thread and is kept by the main window for the whole run. Cipher workers and the login request
// run on threads of their own; their results come back here, in the order they arrive and only while the flow
// exists, so every change of a window, of the store and of the main window's copies happens on the GUI thread.
class LoginFlow : public QObject
{
    Q_OBJECT
public:
    // Decipher modes of the remembered values.
    enum Mode { UserNameMode = 1, PasswordMode = 2, LoginStateMode = 3 };

    LoginFlow(const AccountContext& context, QObject* parent = nullptr);

    // The panel asked to log in (the agreement is ticked): checks the fields, stores the remembered values and
    // starts the login.
    void OnLoginSubmit();
    // Enciphers `value` on a thread of its own. A key stores the result under that configuration key (under this
    // installation's key); the empty key makes it the password of a new login (under the shipped key).
    void EncryptAndStore(const QString& key, const QString& value);
    // Builds and sends the login request with the enciphered password of the current attempt.
    void Login(const QString& userName, const QString& mac, const QString& cpuId);

    // The title bar's login button: the panel, or the account page while someone is logged in.
    void OnLoginButton();
    void OnRegisterButton();
    void OnTogglePasswordVisible();

    // For flows that need a login and find none: shows the panel where it last stood and fills it.
    void ShowLoginPanel();
    // The warning box of such a flow ("warning" / text), then the panel.
    void AskForLogin(varnix::Box box);
    // Fills the panel from the remembered values unless all three are already in place.
    void PrefillLoginPanel();
    // Deciphers a stored value on a thread of its own; see Mode. With autoLogin, a login state other than "0"
    // leads to DoAutoLogin.
    void DecryptConfigValue(const QString& value, int mode, bool autoLogin);
    // At start: deciphers the stored login state and logs in again from the stored token when it says so.
    void StartAutoLogin();
    // Restores the logged-in state from the store, without a request.
    void OnDoAutoLogin();

    bool passwordVisible() const { return m_passwordVisible; }
    // Decipher jobs started and not yet ended.
    int pendingDecipherJobs() const { return m_pendingDecipherJobs; }
    bool userNameReady() const { return m_userNameReady; }
    bool passwordReady() const { return m_passwordReady; }
    bool loginStateReady() const { return m_loginStateReady; }

signals:
    void DoAutoLogin();
    // A login reply said 200 (after the panel was hidden and the menu rows added).
    void LoggedIn();

private:
    void EncryptString(const QString& value, const QString& key, int attempt);
    void OnEncryptedString(const QString& key, const QString& hex, int attempt);
    void OnEncryptFailed(const QString& key);
    bool OnLoginResult(int code);
    void OnLoginFailed(int attempt);
    void OnToken(const QString& token);
    void OnServerData(const QJsonObject& data);
    void ApplyUserInfo(const QJsonObject& data);
    void ApplyUserInfoQueued(const QString& nickName, int userId);

    void DecryptString(const QString& value, int mode, bool autoLogin);
    void OnDecryptedString(int mode, bool autoLogin, const QString& text);
    void OnDecryptFailed(int mode);
    void ApplyDecryptedUserName(const QString& text);
    void ApplyDecryptedPassword(const QString& text);

    AccountContext m_context;
    // The enciphered password of the login being sent, and its attempt (the latest submit's number is m_attempt).
    QString m_loginJiaMiDate;
    int m_loginAttempt = 0;
    int m_attempt = 0;
    // Attempts whose login failed: their late stores would replace the clear values the failure wrote.
    QSet<int> m_failedAttempts;

    bool m_passwordVisible = false;
    bool m_userNameReady = false;
    bool m_passwordReady = false;
    bool m_loginStateReady = false;
    int m_pendingDecipherJobs = 0;
    // The password edit holds the remembered password (or what is left of it): never shown in clear.
    bool m_passwordFromStore = false;
};

// The body of the login request: client type, processor id, network address, enciphered password, user name.
QJsonObject LoginBody(const QString& userName, const QString& mac, const QString& cpuId, const QString& cipherHex);
// The processor id of this computer: 32 upper-case hexadecimal digits.
QString GetCpuIdString();
// A JSON number that is a whole number within 32 bits, else 0.
int JsonInt(const QJsonValue& value);
