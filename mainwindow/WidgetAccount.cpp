// The main window's account area: the account windows in their start-up steps, the account flows with their
// connections to the bars, the automatic login and the notices at start, and the login panel for other flows.
#include "mainwindow/WidgetSetup.h"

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

// Runs before FillQueryDeviceRows, which writes into this window, and before the connections step,
// where ConnectAppearance passes it to the interface text table.
void Widget::Setup::CreateQueryWindow(Widget* w)
{
    w->m_accountWindows.CreateQueryWindow();
}

// The logout and cancellation confirmations and the verification dialog have to exist by the
// connections step: ConnectAppearance takes all three from m_accountWindows.
void Widget::Setup::CreateAccountWindows(Widget* w)
{
    w->m_accountWindows.CreateConfirmations();
}

void Widget::Setup::CreateFeedbackAndLoginWindows(Widget* w)
{
    w->m_accountWindows.CreateFeedbackAndLogin();
}

// Copies four device fields from the session into the query window's rows. It shows the values the
// session holds at the moment of the call, so a later change there needs another call.
void Widget::Setup::FillQueryDeviceRows(Widget* w)
{
    const DeviceInformation& info = w->m_session->deviceInformation();
    DeviceRows rows;
    rows.osType = info.osType;
    rows.macDashForm = info.mac;
    rows.startTime = info.startTime;
    rows.processorId = info.processorId;
    w->m_accountWindows.query()->FillDeviceRows(rows);
}

// Gathers windows, store access and callbacks in one context, makes the account flows from it,
// then wires the buttons. The pack, unpack and appearance roads must exist by now.
// ConnectMainWindow calls this before ConnectAppearance, which adds its menu rows through
// m_account.
void Widget::Setup::ConnectAccount(Widget* w)
{
    AccountContext context;
    context.pipeline = w->m_pipeline;
    context.mainWindow = w;
    context.loginButton = w->m_frame.titleBar()->getPushButton(TitleBar::LoginButton);
    context.settingsMenu = w->m_frame.settingSelect();
    context.settingsList = w->m_frame.settingSelect()->getListWidget(SettingSelect::MenuList);
    // The roads are looked up when the function is called, not when it is stored; a road that is
    // still null adds no field, so the list holds zero to two edits, the packing dialog's first.
    context.userIdFields = [w]() {
        QList<QLineEdit*> fields;
        if (w->m_packRoad)
            fields.append(w->m_packRoad->dialog()->getLineedit(CompressUI::UserIdEdit));
        if (w->m_unpackRoad)
            fields.append(w->m_unpackRoad->dialog()->getLineedit(DeCompressUI::UserIdEdit));
        return fields;
    };
    w->m_accountWindows.FillContext(context);
    context.readConfig = StoreReader(w);
    context.writeConfig = StoreWriter(w);
    // The context carries a function instead of the key, so the key is obtained on each call.
    context.storeKey = []() { return varnix::StoreKey(); };
    AppearanceRoad* appearance = w->m_appearance;
    context.reapplyLanguage = [appearance]() { appearance->ReapplyLanguage(); };
    // The language is asked for on each call, so the menu texts follow a switch made after
    // start-up.
    context.setSettingsMenuTexts = [appearance]() {
        if (appearance->InterfaceIsChinese())
            appearance->SetSettingsMenuTextsZh();
        else
            appearance->SetSettingsMenuTextsEn();
    };
    context.chinese = [appearance]() { return appearance->InterfaceIsChinese(); };
    context.hidePopups = [w]() { w->HidePopups(); };
    // The pipeline already holds the new values; the window keeps its copies in step.
    context.loginChanged = [w](bool loggedIn) { w->m_session->setLoggedIn(loggedIn); };
    context.tokenChanged = [w](const QString& token) { w->m_session->setToken(token); };
    // The context is complete before the flows are made from it; a field set below this line would
    // come too late for the constructor.
    w->m_account = new AccountFlows(context, w);

    LoginFlow* login = w->m_account->login();
    QPushButton* loginButton = w->m_frame.titleBar()->getPushButton(TitleBar::LoginButton);
    QObject::connect(loginButton, &QPushButton::clicked, login, &LoginFlow::OnLoginButton);
    // The title bar's help button opens the feedback path, while the tool bar's help button below
    // goes to OnHelpButton of the same flow.
    QPushButton* helpButton = w->m_frame.titleBar()->getPushButton(TitleBar::HelpButton);
    QObject::connect(helpButton, &QPushButton::clicked, w->m_account->feedback(), &FeedbackFlow::OnFeedbackButton);
    QObject::connect(w->m_frame.actionBar()->getToolButton(BtnActionBar::QueryButton), &QToolButton::clicked,
                     w->m_account->recordQuery(), &RecordQueryFlow::OnQueryButton);
    QObject::connect(w->m_frame.actionBar()->getToolButton(BtnActionBar::HelpButton), &QToolButton::clicked,
                     w->m_account->feedback(), &FeedbackFlow::OnHelpButton);
    // ConnectAppearance later adds the skin, version and language rows to this same handler.
    QObject::connect(w->m_frame.settingSelect(), &SettingSelect::clickedlist, w->m_account->settingsMenu(),
                     &SettingsMenuHandler::OnSettingsMenuItem);
    QObject::connect(w->m_packRoad->dialog(), &CompressUI::SendNeedLogin, w->m_account, &AccountFlows::OnNeedLogin);
}

// Needs m_account, so its step comes after the connections step.
void Widget::Setup::StartAutoLogin(Widget* w)
{
    w->m_account->login()->StartAutoLogin();
}

void Widget::Setup::FetchNotices(Widget* w)
{
    w->m_account->notices()->FetchNotices();
}
