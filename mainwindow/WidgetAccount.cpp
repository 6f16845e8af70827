// The main window's account area: the account windows in their start-up steps, the account flows with their
// connections to the bars, the automatic login and the notices at start, and the login panel for other flows.
#include "Widget.h"

#include "appearance/AppearanceRoad.h"

#include "account/AccountFlows.h"
#include "account/CanceAccount.h"
#include "account/FeedbackFlow.h"
#include "account/HelpUI.h"
#include "account/LoginBtnAction.h"
#include "account/LoginFlow.h"
#include "account/NoticeFlow.h"
#include "account/QueryUi.h"
#include "account/QuitLoginUI.h"
#include "account/RecordQueryFlow.h"
#include "account/SettingsMenuHandler.h"
#include "account/Verification.h"
#include "core/config/StoreKey.h"
#include "core/net/Session.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

void Widget::CreateQueryWindow()
{
    m_accountWindows.CreateQueryWindow();
}

void Widget::CreateAccountWindows()
{
    m_accountWindows.CreateConfirmations();
}

void Widget::CreateFeedbackAndLoginWindows()
{
    m_accountWindows.CreateFeedbackAndLogin();
}

void Widget::FillQueryDeviceRows()
{
    const DeviceInformation& info = m_session->deviceInformation();
    DeviceRows rows;
    rows.osType = info.osType;
    rows.macDashForm = info.mac;
    rows.startTime = info.startTime;
    rows.processorId = info.processorId;
    m_accountWindows.query()->FillDeviceRows(rows);
}

void Widget::ConnectAccount()
{
    AccountContext context;
    context.pipeline = m_pipeline;
    context.mainWindow = this;
    context.loginButton = m_frame.titleBar()->getPushButton(0);
    context.settingsMenu = m_frame.settingSelect();
    context.settingsList = m_frame.settingSelect()->getListWidget(0);
    context.userIdFields = [this]() {
        QList<QLineEdit*> fields;
        if (m_packRoad)
            fields.append(m_packRoad->dialog()->getLineedit(6));
        if (m_unpackRoad)
            fields.append(m_unpackRoad->dialog()->getLineedit(6));
        return fields;
    };
    m_accountWindows.FillContext(context);
    context.readConfig = [this](const QString& key) {
        QString value;
        ReadConfig(key, value);
        return value;
    };
    context.writeConfig = [this](const QString& key, const QString& value) { WriteConfig(key, value); };
    context.storeKey = []() { return varnix::StoreKey(); };
    AppearanceRoad* appearance = m_appearance;
    context.reapplyLanguage = [appearance]() { appearance->ReapplyLanguage(); };
    context.setSettingsMenuTexts = [appearance]() {
        if (appearance->InterfaceIsChinese())
            appearance->SetSettingsMenuTextsZh();
        else
            appearance->SetSettingsMenuTextsEn();
    };
    context.chinese = [appearance]() { return appearance->InterfaceIsChinese(); };
    context.hidePopups = [this]() { HidePopups(); };
    // The pipeline already holds the new values; the window keeps its copies in step.
    context.loginChanged = [this](bool loggedIn) { m_session->setLoggedIn(loggedIn); };
    context.tokenChanged = [this](const QString& token) { m_session->setToken(token); };
    m_account = new AccountFlows(context, this);

    LoginFlow* login = m_account->login();
    QPushButton* loginButton = m_frame.titleBar()->getPushButton(0);
    connect(loginButton, &QPushButton::clicked, login, &LoginFlow::OnLoginButton);
    QPushButton* helpButton = m_frame.titleBar()->getPushButton(2);
    connect(helpButton, &QPushButton::clicked, m_account->feedback(), &FeedbackFlow::OnFeedbackButton);
    connect(m_frame.actionBar()->getToolButton(3), &QToolButton::clicked, m_account->recordQuery(),
            &RecordQueryFlow::OnQueryButton);
    connect(m_frame.actionBar()->getToolButton(5), &QToolButton::clicked, m_account->feedback(),
            &FeedbackFlow::OnHelpButton);
    connect(m_frame.settingSelect(), &SettingSelect::clickedlist, m_account->settingsMenu(),
            &SettingsMenuHandler::OnSettingsMenuItem);
    connect(m_packRoad->dialog(), &CompressUI::SendNeedLogin, m_account, &AccountFlows::OnNeedLogin);
}

void Widget::StartAutoLogin()
{
    m_account->login()->StartAutoLogin();
}

void Widget::FetchNotices()
{
    m_account->notices()->FetchNotices();
}
