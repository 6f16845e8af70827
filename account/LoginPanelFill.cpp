// The remembered login values: the fill of the login panel, the eye button and the automatic login at start.
#include "LoginBtnAction.h"
#include "LoginFlow.h"
#include "core/engine/CryptoWorkers.h"
#include "core/engine/WorkerThread.h"

#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

using namespace varnix;

// Once all three values have arrived this returns at once, so what stands in the panel survives
// another call. If even one is missing or failed to decrypt, both edits and the box are cleared
// and all three values are requested again.
void LoginFlow::PrefillLoginPanel()
{
    if (m_userNameReady && m_passwordReady && m_loginStateReady)
        return;
    LoginBtnAction* panel = m_context.loginUi;
    panel->getLineEdit(LoginBtnAction::UserNameEdit)->clear();
    panel->getLineEdit(LoginBtnAction::PasswordEdit)->clear();
    panel->getCheckBox(LoginBtnAction::AutoLoginBox)->setChecked(false);
    const auto read = [this](const char* key) {
        return m_context.readConfig ? m_context.readConfig(QLatin1String(key)) : QString();
    };
    // Each call starts its own worker and returns; the panel fills later through
    // OnDecryptedString. The false means that a stored login state sets the box here but does not
    // start an automatic login.
    DecryptConfigValue(read("loginstate"), LoginStateMode, false);
    DecryptConfigValue(read("username"), UserNameMode, false);
    DecryptConfigValue(read("password"), PasswordMode, false);
}

void LoginFlow::DecryptConfigValue(const QString& value, int mode, bool autoLogin)
{
    DecryptString(value, mode, autoLogin);
}

// Runs one decryption on its own thread. The worker is not told what the value is for: mode and
// autoLogin travel in the lambdas and pick the target when the signal comes back.
void LoginFlow::DecryptString(const QString& value, int mode, bool autoLogin)
{
    auto* worker = new decryption;
    // The key has to be in place before the thread starts Run.
    if (m_context.storeKey)
        worker->setKey(m_context.storeKey());
    QThread* thread
        = PrepareWorkerThread(worker, &decryption::EndDecryption, [value](decryption* w) { w->Run(value); });
    // The results come back to this thread, and only while this flow exists.
    connect(
        worker, &decryption::sendDecryptionString, this,
        [this, mode, autoLogin](const QString& text) { OnDecryptedString(mode, autoLogin, text); },
        Qt::QueuedConnection);
    connect(
        worker, &decryption::jiemiFailed, this, [this, mode]() { OnDecryptFailed(mode); }, Qt::QueuedConnection);
    connect(
        worker, &decryption::EndDecryption, this, [this]() { --m_pendingDecipherJobs; }, Qt::QueuedConnection);
    ++m_pendingDecipherJobs;
    thread->start(QThread::InheritPriority);
}

void LoginFlow::OnDecryptedString(int mode, bool autoLogin, const QString& text)
{
    switch (mode) {
    case UserNameMode:
        ApplyDecryptedUserName(text);
        break;
    case PasswordMode:
        ApplyDecryptedPassword(text);
        break;
    case LoginStateMode: {
        m_loginStateReady = true;
        LoginBtnAction* panel = m_context.loginUi;
        // The exact text "0" means off. A text of "1" ticks the box and, when the request came
        // from StartAutoLogin, also emits DoAutoLogin.
        if (text != QLatin1String("0")) {
            panel->getCheckBox(LoginBtnAction::AutoLoginBox)->setChecked(true);
            if (autoLogin)
                emit DoAutoLogin();
        } else {
            panel->getCheckBox(LoginBtnAction::AutoLoginBox)->setChecked(false);
            panel->getLineEdit(LoginBtnAction::PasswordEdit)->clear();
        }
        break;
    }
    default:
        break;
    }
}

// A lowered flag defeats the early return in PrefillLoginPanel, so the next fill reads the store
// again.
void LoginFlow::OnDecryptFailed(int mode)
{
    switch (mode) {
    case UserNameMode:
        m_userNameReady = false;
        break;
    case PasswordMode:
        m_passwordReady = false;
        break;
    case LoginStateMode:
        m_loginStateReady = false;
        break;
    default:
        break;
    }
}

void LoginFlow::ApplyDecryptedUserName(const QString& text)
{
    QLineEdit* edit = m_context.loginUi->getLineEdit(LoginBtnAction::UserNameEdit);
    edit->clear();
    // "NULL" stands for no stored value: the edit stays empty and the ready flag is not raised.
    if (text != QLatin1String("NULL")) {
        edit->setText(text);
        m_userNameReady = true;
    }
}

void LoginFlow::ApplyDecryptedPassword(const QString& text)
{
    QLineEdit* edit = m_context.loginUi->getLineEdit(LoginBtnAction::PasswordEdit);
    edit->clear();
    if (text != QLatin1String("NULL")) {
        edit->setText(text);
        m_passwordReady = true;
        // Tells OnTogglePasswordVisible whether the edit holds a stored password; an empty text
        // has nothing to hide.
        m_passwordFromStore = !text.isEmpty();
    }
}

void LoginFlow::OnTogglePasswordVisible()
{
    LoginBtnAction* panel = m_context.loginUi;
    QLineEdit* password = panel->getLineEdit(LoginBtnAction::PasswordEdit);
    QPushButton* eye = panel->getPushButton(LoginBtnAction::EyeButton);
    if (m_passwordVisible) {
        eye->setIcon(QIcon(QStringLiteral(":/NoSee.png")));
        password->setEchoMode(QLineEdit::Password);
        m_passwordVisible = false;
        return;
    }
    // A remembered password is never shown: the edit is emptied first, and the next fill reads the store again.
    if (m_passwordFromStore) {
        password->clear();
        // Lowering the ready flag lets PrefillLoginPanel run again. Dropping m_passwordFromStore
        // as well means that a password typed from now on is not emptied by the next toggle.
        m_passwordReady = false;
        m_passwordFromStore = false;
    }
    eye->setIcon(QIcon(QStringLiteral(":/CanSee.png")));
    password->setEchoMode(QLineEdit::Normal);
    m_passwordVisible = true;
}

// Reads the login state alone; the true is carried through the decryption to OnDecryptedString,
// which decides whether to emit DoAutoLogin.
void LoginFlow::StartAutoLogin()
{
    const QString state = m_context.readConfig ? m_context.readConfig(QStringLiteral("loginstate")) : QString();
    DecryptConfigValue(state, LoginStateMode, true);
}

void LoginFlow::OnDoAutoLogin()
{
    if (!m_context.readConfig)
        return;
    const QString token = m_context.readConfig(QStringLiteral("Token"));
    // LogoutFlow stores an empty token after a logout or a 501 reply, so in those cases the start
    // ends here, logged out.
    if (token.isEmpty())
        return;
    SetToken(m_context, token);
    SetLoggedIn(m_context, true);
    if (m_context.loginButton)
        m_context.loginButton->setText(m_context.readConfig(QStringLiteral("nickName")));
    SetUserIdDisplays(m_context, m_context.readConfig(QStringLiteral("userId")));
    AddAccountMenuItems(m_context);
}
