/*
 * Turns a submitted login panel into a login request and applies the reply to the store, the panel
 * and the main window. OnLoginSubmit starts one cipher job per value; a finished job reaches
 * OnEncryptedString, which stores the result or, for an empty key, sends the login. Every submit
 * has a number that travels with its jobs, so results still on their way can be dropped once the
 * service refuses it. The hooks set in Login handle the reply: token and user data go to the
 * store, and the result code decides between the logged-in state and OnLoginFailed.
 */
#include "LoginFlow.h"

#include "LoginBtnAction.h"
#include "SiteLinks.h"
#include "core/engine/CryptoWorkers.h"
#include "core/engine/WorkerThread.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/DeviceFacts.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QCheckBox>
#include <QDebug>
#include <QJsonValue>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <cmath>
#include <limits>
#include <memory>

using namespace varnix;

QJsonObject LoginBody(const QString& userName, const QString& mac, const QString& cpuId, const QString& cipherHex)
{
    QJsonObject body;
    body.insert(QStringLiteral("clientType"), QStringLiteral("pc"));
    body.insert(QStringLiteral("cpuId"), cpuId);
    body.insert(QStringLiteral("mac"), mac);
    body.insert(QStringLiteral("password"), cipherHex);
    body.insert(QStringLiteral("userName"), userName);
    return body;
}

QString GetCpuIdString()
{
    return DeviceFacts::instance().processorId();
}

// Gives 42 for 42, but 0 for 42.5, for the string "42", for a missing key and for 3000000000. The
// range is checked before the cast because converting a double that int cannot hold is undefined
// behaviour.
int JsonInt(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (std::floor(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

LoginFlow::LoginFlow(const AccountContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
    connect(this, &LoginFlow::DoAutoLogin, this, &LoginFlow::OnDoAutoLogin);
    if (QLineEdit* password
        = m_context.loginUi ? m_context.loginUi->getLineEdit(LoginBtnAction::PasswordEdit) : nullptr) {
        // Once the edit is empty it no longer holds anything of the remembered password.
        connect(password, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (text.isEmpty())
                m_passwordFromStore = false;
        });
    }
}

void LoginFlow::OnLoginSubmit()
{
    LoginBtnAction* panel = m_context.loginUi;
    const QString userName = panel->getLineEdit(LoginBtnAction::UserNameEdit)->text();
    const QString password = panel->getLineEdit(LoginBtnAction::PasswordEdit)->text();
    if (userName.isEmpty() || password.isEmpty()) {
        ShowBox(Box::FillNameAndPassword);
        return;
    }
    // Submits count from 1, so a refused one does not block the writes of EncryptAndStore, which
    // carry 0.
    ++m_attempt;
    if (panel->getCheckBox(LoginBtnAction::AutoLoginBox)->isChecked()) {
        EncryptString(password, QStringLiteral("password"), m_attempt);
        EncryptString(QStringLiteral("1"), QStringLiteral("loginstate"), m_attempt);
        EncryptString(userName, QStringLiteral("username"), m_attempt);
    } else {
        // Without automatic login the stored password and login state are overwritten, so an
        // earlier remembered password does not outlive this choice.
        EncryptString(QStringLiteral("NULL"), QStringLiteral("password"), m_attempt);
        EncryptString(QStringLiteral("0"), QStringLiteral("loginstate"), m_attempt);
    }
    // The empty key marks this job as the login itself; its result triggers the request.
    EncryptString(password, QString(), m_attempt);
}

void LoginFlow::EncryptAndStore(const QString& key, const QString& value)
{
    EncryptString(value, key, 0);
}

void LoginFlow::EncryptString(const QString& value, const QString& key, int attempt)
{
    auto* worker = new Encryption;
    // The login password travels under the shipped key, which the service knows; what stays on this computer is
    // enciphered under this installation's own key.
    if (!key.isEmpty() && m_context.storeKey)
        worker->setKey(m_context.storeKey());
    QThread* thread
        = PrepareWorkerThread(worker, &Encryption::EndEncryption, [value](Encryption* w) { w->Run(value); });
    // The results come back to this thread, in the order they were produced, and only while this flow exists.
    connect(
        worker, &Encryption::sendEncryptionString, this,
        [this, key, attempt](const QString& hex) { OnEncryptedString(key, hex, attempt); }, Qt::QueuedConnection);
    connect(
        worker, &Encryption::jiamiFailed, this, [this, key]() { OnEncryptFailed(key); }, Qt::QueuedConnection);
    // Started last, with the key set and both connections made, so no result can come before
    // someone listens for it.
    thread->start(QThread::InheritPriority);
}

void LoginFlow::OnEncryptedString(const QString& key, const QString& hex, int attempt)
{
    if (!key.isEmpty()) {
        // If attempt 3 was refused, a late result of attempt 3 is dropped here, while one of
        // attempt 4 is still written.
        if (!m_failedAttempts.contains(attempt) && m_context.writeConfig)
            m_context.writeConfig(key, hex);
        return;
    }
    m_loginJiaMiDate = hex;
    m_loginAttempt = attempt;
    const QString userName = m_context.loginUi->getLineEdit(LoginBtnAction::UserNameEdit)->text();
    Login(userName, DeviceFacts::instance().macAddress(), GetCpuIdString());
}

void LoginFlow::OnEncryptFailed(const QString& key)
{
    // Logs the key and not the value, which may be a password. When the cipher of the login
    // password fails, no request follows.
    qCDebug(lcAccount) << "string cipher failed for" << (key.isEmpty() ? QStringLiteral("the login") : key);
}

void LoginFlow::Login(const QString& userName, const QString& mac, const QString& cpuId)
{
    // A copy, because a later submit can change m_loginAttempt before this reply arrives.
    const int attempt = m_loginAttempt;
    // A refusal is handled once the reply has been read, after the transport's box with the service's text.
    auto refused = std::make_shared<bool>(false);
    RequestHooks hooks(this);
    // The flag is held by a shared pointer because both hooks can run after Login has returned,
    // when a local bool would be gone.
    hooks.result = [this, refused](int code, const QJsonObject&) { *refused = !OnLoginResult(code); };
    hooks.end = [this, refused, attempt]() {
        if (*refused)
            OnLoginFailed(attempt);
    };
    hooks.token = [this](const QString& token) { OnToken(token); };
    hooks.data = [this](const QJsonObject& data) { OnServerData(data); };
    if (!m_context.pipeline
        || !m_context.pipeline->SendLogin(LoginBody(userName, mac, cpuId, m_loginJiaMiDate), userName, hooks))
        ShowBox(Box::CheckNetwork);
}

// False when the service refused the login.
bool LoginFlow::OnLoginResult(int code)
{
    if (code != 200)
        return false;
    SetLoggedIn(m_context, true);
    if (m_context.loginUi)
        m_context.loginUi->hide();
    AddAccountMenuItems(m_context);
    // The signal comes last, so its listeners find the state set, the panel hidden and the menu
    // rows added.
    emit LoggedIn();
    return true;
}

void LoginFlow::OnLoginFailed(int attempt)
{
    // Marked before the box and the writes, so that a store of this attempt arriving from now on
    // cannot replace the cleared values.
    m_failedAttempts.insert(attempt);
    ShowBox(Box::LoginFailed);
    if (m_context.writeConfig) {
        m_context.writeConfig(QStringLiteral("loginstate"), QStringLiteral("0"));
        m_context.writeConfig(QStringLiteral("password"), QStringLiteral("NULL"));
        m_context.writeConfig(QStringLiteral("username"), QStringLiteral("NULL"));
    }
}

void LoginFlow::OnToken(const QString& token)
{
    SetToken(m_context, token);
    // The store enciphers the token itself.
    if (m_context.writeConfig)
        m_context.writeConfig(QStringLiteral("Token"), token);
}

void LoginFlow::OnServerData(const QJsonObject& data)
{
    ApplyUserInfo(data);
}

void LoginFlow::ApplyUserInfo(const QJsonObject& data)
{
    const QString nickName = data.value(QStringLiteral("nickName")).toString();
    const QString uniqueNumber = data.value(QStringLiteral("uniqueNumber")).toString();
    const int userId = JsonInt(data.value(QStringLiteral("userId")));
    if (m_context.writeConfig) {
        // Fields the reply leaves out keep their stored value. A userId that is present but not a
        // whole 32-bit number is stored as "0", since JsonInt yields 0 for it.
        if (data.contains(QStringLiteral("nickName")))
            m_context.writeConfig(QStringLiteral("nickName"), nickName);
        if (data.contains(QStringLiteral("uniqueNumber")))
            m_context.writeConfig(QStringLiteral("uniqueNumber"), uniqueNumber);
        if (data.contains(QStringLiteral("userId")))
            m_context.writeConfig(QStringLiteral("userId"), QString::number(userId));
    }
    ApplyUserInfoQueued(nickName, userId);
}

void LoginFlow::ApplyUserInfoQueued(const QString& nickName, int userId)
{
    if (m_context.loginButton)
        m_context.loginButton->setText(nickName);
    SetUserIdDisplays(m_context, QString::number(userId));
}

void LoginFlow::OnLoginButton()
{
    QPushButton* button = m_context.loginButton;
    if (button)
        button->setFocusPolicy(Qt::NoFocus);
    if (!LoginButtonSaysLoggedOut(m_context)) {
        if (!OpenWebLink(SitePageUrl(QStringLiteral("/"), QStringLiteral("loginOpen=true"))))
            qCDebug(lcAccount) << "Failed to open URL";
    } else if (m_context.loginUi) {
        // Centred before it is shown, so it does not appear elsewhere first; ShowLoginPanel skips
        // this step.
        CentreOn(m_context.mainWindow, m_context.loginUi);
        m_context.loginUi->show();
        PrefillLoginPanel();
    }
    HidePopups(m_context);
}

void LoginFlow::OnRegisterButton()
{
    // Registering needs the same agreement tick as logging in; without it the site is not opened.
    if (!m_context.loginUi->getCheckBox(LoginBtnAction::AgreementBox)->isChecked()) {
        ShowBox(Box::TickAgreement);
        return;
    }
    OpenWebLink(SitePageUrl(QStringLiteral("/")));
}

void LoginFlow::ShowLoginPanel()
{
    if (!m_context.loginUi)
        return;
    m_context.loginUi->show();
    PrefillLoginPanel();
}

void LoginFlow::AskForLogin(Box box)
{
    // ShowLoginPanel returns early when there is no panel, so this box is then all the user sees.
    ShowBox(box);
    ShowLoginPanel();
}
