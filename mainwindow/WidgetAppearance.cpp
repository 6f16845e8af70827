// The main window's appearance road (appearance/AppearanceRoad): made with the background in the background step,
// handed the skin chooser, the language window and the popups with the other windows of its step, and the windows
// the interface text table covers once they all exist; wired to the title bar, the windows and the settings menu.
#include "mainwindow/Widget.h"

#include "appearance/AppearanceRoad.h"
#include "appearance/ChangeBackGroundUI.h"
#include "appearance/InterfaceTexts.h"
#include "appearance/LanguageChangeUI.h"
#include "appearance/MainBackground.h"
#include "appearance/UpdateRoad.h"
#include "appearance/Version.h"

#include "account/AccountFlows.h"
#include "account/SettingsMenuHandler.h"
#include "core/platform/AppPaths.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileViewsRoad.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"

#include <QPushButton>

void Widget::CreateBackground()
{
    AppearanceRoad::Services services;
    services.readConfig = [this](const QString& key) {
        QString value;
        ReadConfig(key, value);
        return value;
    };
    services.writeConfig = [this](const QString& key, const QString& value) { WriteConfig(key, value); };
    services.translateTypeColumn = [this]() { m_fileViews->TranslateTypeColumn(); };
    const varnix::AppPaths& paths = varnix::AppPaths::instance();
    m_appearance
        = new AppearanceRoad(this, paths.userPictureDir(), paths.shippedPictureDir(), std::move(services), this);

    MainBackground* background = m_appearance->background();
    connect(background, &MainBackground::updateiniFile, m_appearance, &AppearanceRoad::OnUpdateIniFile);
    connect(background, &MainBackground::updateOriginalpath, m_appearance, &AppearanceRoad::OnUpdateOriginalPath);
}

void Widget::CreateAppearanceWindows()
{
    m_appearance->SetWindows(OwnWindow(new ChangeBackGroundUI), OwnWindow(new LanguageChangeUI),
                             m_frame.settingSelect(), m_fileViews->quickLocations());
    CreateUpdateRoad(OwnWindow(new Version));
}

void Widget::ConnectAppearance()
{
    AppearanceRoad* road = m_appearance;
    ChangeBackGroundUI* chooser = road->skinChooser();
    connect(m_frame.titleBar(), &TitleBar::changebk, road, &AppearanceRoad::OnChangeBackgroundClicked);
    // One choice reaches both handlers, the pending choice first.
    connect(chooser, &ChangeBackGroundUI::sendBackground, road, &AppearanceRoad::OnBackgroundChosen);
    connect(chooser, &ChangeBackGroundUI::sendBackground, road, &AppearanceRoad::OnSendBackground);
    connect(chooser, &ChangeBackGroundUI::ChangebkClose, road, &AppearanceRoad::OnChangeBackgroundClosed);
    connect(road->languageWindow()->getPushButton(0), &QPushButton::clicked, road, &AppearanceRoad::OnLanguageDialogOk);

    SettingsMenuHandler* menu = m_account->settingsMenu();
    menu->addRow({QStringLiteral("皮肤"), QStringLiteral("BackGround")}, chooser, [road]() { road->MarkSkinInUse(); });
    menu->addRow({QStringLiteral("软件版本"), QStringLiteral("Version")}, road->updateRoad()->versionWindow());
    menu->addRow({QStringLiteral("语言切换"), QStringLiteral("Language")}, road->languageWindow());

    // The windows the interface text table covers; the road adds its skin chooser and the version window.
    InterfaceWindows windows;
    windows.mainWindow = this;
    windows.settingsMenu = m_frame.settingSelect();
    windows.statusLine = m_frame.bottomDate();
    windows.toolBar = m_frame.actionBar();
    windows.compress = m_packRoad->dialog();
    windows.decompress = m_unpackRoad->dialog();
    windows.userPicker = m_packRoad->userPicker();
    windows.advanced = m_packRoad->advancedWindow();
    windows.login = m_accountWindows.login();
    windows.feedback = m_accountWindows.help();
    windows.titleBar = m_frame.titleBar();
    windows.fileTree = m_frame.treeWidget();
    windows.query = m_accountWindows.query();
    windows.quitLogin = m_accountWindows.quitLogin();
    windows.cancelAccount = m_accountWindows.cancelAccount();
    windows.verification = m_accountWindows.verification();
    road->SetInterfaceWindows(windows);
}
