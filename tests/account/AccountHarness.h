#pragma once

// The main window as the account flows see it, without the main window: the frame parts (a login button, a
// settings menu with its three fixed rows, the two user-id fields), every account window, a store in memory, a
// request pipeline pointed at a given service, and recorders for the message boxes and the browser.

#include "MessageRecorder.h"

#include "account/AccountContext.h"
#include "account/AccountFlows.h"
#include "account/CanceAccount.h"
#include "account/HelpUI.h"
#include "account/LoginBtnAction.h"
#include "account/LoginFlow.h"
#include "account/QueryUi.h"
#include "account/QuitLoginUI.h"
#include "account/Verification.h"
#include "core/engine/CryptoWorkers.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/DesktopOpener.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMutex>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace varnix::test {

// The configuration store in memory; any thread. Like the real store, it keeps what it is given (the real one
// enciphers the token inside its write; here the clear token shows that it arrived in the clear).
class MemoryStore
{
public:
    QString read(const QString& key) const
    {
        QMutexLocker lock(&m_mutex);
        return m_values.value(key);
    }
    void write(const QString& key, const QString& value)
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
        m_writes.append(key);
    }
    bool contains(const QString& key) const
    {
        QMutexLocker lock(&m_mutex);
        return m_values.contains(key);
    }
    QStringList writes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_writes;
    }

private:
    mutable QMutex m_mutex;
    QMap<QString, QString> m_values;
    QStringList m_writes;
};

class AccountHarness
{
public:
    static QString StoreKey() { return QStringLiteral("install-key-for-tests"); }

    explicit AccountHarness(const QString& serverBase)
    {
        DesktopOpener::setInstance(&opener);
        pipeline.setServerBase(serverBase);
        pipeline.setNetworkOnline(true);

        mainWindow.setGeometry(100, 50, 1000, 620);
        loginButton = new QPushButton(QStringLiteral("登录"), &mainWindow);
        auto* menuLayout = new QVBoxLayout(&settingsMenu);
        settingsList = new QListWidget;
        settingsList->addItems({QStringLiteral("皮肤"), QStringLiteral("软件版本"), QStringLiteral("语言切换")});
        menuLayout->addWidget(settingsList);
        packUserId.setText(QStringLiteral("user"));
        unpackUserId.setText(QStringLiteral("user"));

        loginUi = std::make_unique<LoginBtnAction>();
        quitLoginUi = std::make_unique<QuitLoginUI>();
        cancelAccountUi = std::make_unique<CanceAccount>();
        verificationUi = std::make_unique<Verification>();
        queryUi = std::make_unique<QueryUi>();
        helpUi = std::make_unique<HelpUI>();
        queryUi->FillDeviceRows(DeviceRows());

        flows = std::make_unique<AccountFlows>(context());
    }

    ~AccountHarness()
    {
        flows.reset();
        DesktopOpener::setInstance(nullptr);
    }

    AccountContext context()
    {
        AccountContext c;
        c.pipeline = &pipeline;
        c.mainWindow = &mainWindow;
        c.loginButton = loginButton;
        c.settingsMenu = &settingsMenu;
        c.settingsList = settingsList;
        c.userIdFields = [this]() { return QList<QLineEdit*> {&packUserId, &unpackUserId}; };
        c.loginUi = loginUi.get();
        c.quitLoginUi = quitLoginUi.get();
        c.cancelAccountUi = cancelAccountUi.get();
        c.verificationUi = verificationUi.get();
        c.queryUi = queryUi.get();
        c.helpUi = helpUi.get();
        c.readConfig = [this](const QString& key) { return store.read(key); };
        c.writeConfig = [this](const QString& key, const QString& value) { store.write(key, value); };
        c.storeKey = []() { return StoreKey(); };
        c.reapplyLanguage = [this]() {
            ++reapplied;
            buttonTextsAtReapply.append(loginButton->text());
            // What the text table does to the logged-out login button in English.
            if (!chinese && loginButton->text() == QStringLiteral("登录"))
                loginButton->setText(QStringLiteral("Login"));
        };
        c.chinese = [this]() { return chinese; };
        c.hidePopups = [this]() { ++popupsHidden; };
        c.loginChanged = [this](bool loggedIn) { loginCopy = loggedIn; };
        c.tokenChanged = [this](const QString& token) { tokenCopy = token; };
        return c;
    }

    // The logged-in state as the automatic login restores it from the store.
    void LogInFromStore(const QString& token = QStringLiteral("tok-1"))
    {
        store.write(QStringLiteral("Token"), token);
        store.write(QStringLiteral("nickName"), QStringLiteral("Ann"));
        store.write(QStringLiteral("userId"), QStringLiteral("42"));
        flows->login()->OnDoAutoLogin();
    }

    QStringList MenuRows() const
    {
        QStringList rows;
        for (int i = 0; i < settingsList->count(); ++i)
            rows << settingsList->item(i)->text();
        return rows;
    }

    // What a stored value deciphers to under this installation's key; a null text when it does not decipher.
    QString Deciphered(const QString& key) const
    {
        const EngineTextResult result = DecipherText(store.read(key), StoreKey());
        return result.status == EngineCallStatus::Ok ? result.text : QString();
    }

    MessageRecorder boxes;
    RecordingDesktopOpener opener;
    MemoryStore store;
    RequestPipeline pipeline;

    QWidget mainWindow;
    QPushButton* loginButton = nullptr;
    QWidget settingsMenu;
    QListWidget* settingsList = nullptr;
    QLineEdit packUserId;
    QLineEdit unpackUserId;
    std::unique_ptr<LoginBtnAction> loginUi;
    std::unique_ptr<QuitLoginUI> quitLoginUi;
    std::unique_ptr<CanceAccount> cancelAccountUi;
    std::unique_ptr<Verification> verificationUi;
    std::unique_ptr<QueryUi> queryUi;
    std::unique_ptr<HelpUI> helpUi;
    std::unique_ptr<AccountFlows> flows;

    bool chinese = true;
    int reapplied = 0;
    QStringList buttonTextsAtReapply;
    int popupsHidden = 0;
    bool loginCopy = false;
    QString tokenCopy;
};

} // namespace varnix::test
