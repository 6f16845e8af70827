// The main window's appearance road (appearance/AppearanceRoad): made with the background in the background step,
// handed the skin chooser, the language window and the popups with the other windows of its step, and the windows
// the interface text table covers once they all exist; wired to the title bar, the windows and the settings menu.
#include "mainwindow/WidgetSetup.h"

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

void Widget::Setup::CreateBackground(Widget* w)
{
    AppearanceRoad::Services services;
    services.readConfig = StoreReader(w);
    services.writeConfig = StoreWriter(w);
    services.translateTypeColumn = [w]() { w->m_fileViews->TranslateTypeColumn(); };
    const varnix::AppPaths& paths = varnix::AppPaths::instance();
    w->m_appearance = new AppearanceRoad(w, paths.userPictureDir(), paths.shippedPictureDir(), std::move(services), w);

    MainBackground* background = w->m_appearance->background();
    QObject::connect(background, &MainBackground::updateiniFile, w->m_appearance, &AppearanceRoad::OnUpdateIniFile);
    QObject::connect(background, &MainBackground::updateOriginalpath, w->m_appearance,
                     &AppearanceRoad::OnUpdateOriginalPath);
}

void Widget::Setup::CreateAppearanceWindows(Widget* w)
{
    w->m_appearance->SetWindows(w->OwnWindow(new ChangeBackGroundUI), w->OwnWindow(new LanguageChangeUI),
                                w->m_frame.settingSelect(), w->m_fileViews->quickLocations());
    CreateUpdateRoad(w, w->OwnWindow(new Version));
}

void Widget::Setup::ConnectAppearance(Widget* w)
{
    AppearanceRoad* road = w->m_appearance;
    ChangeBackGroundUI* chooser = road->skinChooser();
    QObject::connect(w->m_frame.titleBar(), &TitleBar::changebk, road, &AppearanceRoad::OnChangeBackgroundClicked);
    // One choice reaches both handlers, the pending choice first.
    QObject::connect(chooser, &ChangeBackGroundUI::sendBackground, road, &AppearanceRoad::OnBackgroundChosen);
    QObject::connect(chooser, &ChangeBackGroundUI::sendBackground, road, &AppearanceRoad::OnSendBackground);
    QObject::connect(chooser, &ChangeBackGroundUI::ChangebkClose, road, &AppearanceRoad::OnChangeBackgroundClosed);
    QObject::connect(road->languageWindow()->getPushButton(LanguageChangeUI::OkButton), &QPushButton::clicked, road,
                     &AppearanceRoad::OnLanguageDialogOk);

    SettingsMenuHandler* menu = w->m_account->settingsMenu();
    menu->addRow({QStringLiteral("皮肤"), QStringLiteral("BackGround")}, chooser, [road]() { road->MarkSkinInUse(); });
    menu->addRow({QStringLiteral("软件版本"), QStringLiteral("Version")}, road->updateRoad()->versionWindow());
    menu->addRow({QStringLiteral("语言切换"), QStringLiteral("Language")}, road->languageWindow());

    // The windows the interface text table covers; the road adds its skin chooser and the version window.
    InterfaceWindows windows;
    windows.mainWindow = w;
    windows.settingsMenu = w->m_frame.settingSelect();
    windows.statusLine = w->m_frame.bottomDate();
    windows.toolBar = w->m_frame.actionBar();
    windows.compress = w->m_packRoad->dialog();
    windows.decompress = w->m_unpackRoad->dialog();
    windows.userPicker = w->m_packRoad->userPicker();
    windows.advanced = w->m_packRoad->advancedWindow();
    windows.login = w->m_accountWindows.login();
    windows.feedback = w->m_accountWindows.help();
    windows.titleBar = w->m_frame.titleBar();
    windows.fileTree = w->m_frame.treeWidget();
    windows.query = w->m_accountWindows.query();
    windows.quitLogin = w->m_accountWindows.quitLogin();
    windows.cancelAccount = w->m_accountWindows.cancelAccount();
    windows.verification = w->m_accountWindows.verification();
    road->SetInterfaceWindows(windows);
}
