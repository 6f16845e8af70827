// The main window's appearance: the background beneath its content and the skin chooser that changes it, the
// language window, and the interface text table that the two retranslation routines walk.
#include "mainwindow/Widget.h"

#include "appearance/ChangeBackGroundUI.h"
#include "appearance/InterfaceTexts.h"
#include "appearance/LanguageChangeUI.h"
#include "appearance/MainBackground.h"
#include "appearance/UpdateRoad.h"
#include "appearance/Version.h"

#include "account/AccountFlows.h"
#include "account/SettingsMenuHandler.h"
#include "core/platform/AppPaths.h"
#include "core/platform/MessageSink.h"
#include "fileviews/DropDownList.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

void Widget::CreateBackground()
{
    QString backgroundpath;
    QString originalpath;
    ReadConfig(QStringLiteral("backgroundpath"), backgroundpath);
    ReadConfig(QStringLiteral("originalpath"), originalpath);
    const varnix::AppPaths& paths = varnix::AppPaths::instance();
    m_background = new MainBackground(this, paths.userPictureDir(), paths.shippedPictureDir());
    m_background->ShowStored(backgroundpath, originalpath);

    connect(m_background, &MainBackground::updateiniFile, this, &Widget::updateiniFile);
    connect(m_background, &MainBackground::updateOriginalpath, this, &Widget::updateOriginalpath);
    connect(this, &Widget::updateiniFile, this, &Widget::OnUpdateIniFile);
    connect(this, &Widget::updateOriginalpath, this, &Widget::OnUpdateOriginalPath);
}

void Widget::CreateAppearanceWindows()
{
    changeBKUi = OwnWindow(new ChangeBackGroundUI);
    m_languageUi = OwnWindow(new LanguageChangeUI);
    // The file views ask for the interface language too; the "English" box answers.
    SetTextLanguageSource([window = QPointer<LanguageChangeUI>(m_languageUi)]() {
        return window && window->getCheckBox(1)->isChecked() ? TextLanguage::English : TextLanguage::Chinese;
    });
    CreateUpdateRoad(OwnWindow(new Version));
}

void Widget::ConnectAppearance()
{
    connect(m_titleBar, &TitleBar::changebk, this, &Widget::OnChangeBackgroundClicked);
    // One choice reaches both handlers, the pending choice first.
    connect(changeBKUi, &ChangeBackGroundUI::sendBackground, this, &Widget::OnBackgroundChosen);
    connect(changeBKUi, &ChangeBackGroundUI::sendBackground, this, &Widget::OnSendBackground);
    connect(changeBKUi, &ChangeBackGroundUI::ChangebkClose, this, &Widget::OnChangeBackgroundClosed);
    connect(m_languageUi->getPushButton(0), &QPushButton::clicked, this, &Widget::OnLanguageDialogOk);

    SettingsMenuHandler* menu = m_account->settingsMenu();
    menu->addRow({QStringLiteral("皮肤"), QStringLiteral("BackGround")}, changeBKUi, [this]() {
        qDebug() << "changeBKUi->softwareSerior:" << changeBKUi->softwareSerior;
        changeBKUi->MarkTile(changeBKUi->softwareSerior);
    });
    menu->addRow({QStringLiteral("软件版本"), QStringLiteral("Version")}, m_updateRoad->versionWindow());
    menu->addRow({QStringLiteral("语言切换"), QStringLiteral("Language")}, m_languageUi);

    m_textRows = std::make_shared<QVector<TextRow>>(InterfaceTextRows(interfaceWindows(), WindowStyle::uiScale()));
}

InterfaceWindows Widget::interfaceWindows() const
{
    InterfaceWindows windows;
    windows.mainWindow = const_cast<Widget*>(this);
    windows.settingsMenu = m_settingSelect;
    windows.statusLine = m_bottomDate;
    windows.toolBar = m_actionBar;
    windows.skin = changeBKUi;
    windows.version = m_updateRoad->versionWindow();
    windows.compress = m_packRoad->dialog();
    windows.decompress = m_unpackRoad->dialog();
    windows.userPicker = m_packRoad->userPicker();
    windows.advanced = m_packRoad->advancedWindow();
    windows.login = m_loginUi;
    windows.feedback = m_helpUi;
    windows.titleBar = m_titleBar;
    windows.fileTree = m_treeWidget;
    windows.query = m_queryUi;
    windows.quitLogin = m_quitLoginUi;
    windows.cancelAccount = m_cancelAccountUi;
    windows.verification = m_verificationUi;
    return windows;
}

const QVector<TextRow>& Widget::interfaceTextRows() const
{
    static const QVector<TextRow> none;
    return m_textRows ? *m_textRows : none;
}

bool Widget::InterfaceIsChinese() const
{
    return !m_languageUi || m_languageUi->getCheckBox(0)->isChecked();
}

void Widget::ReapplyLanguage()
{
    if (InterfaceIsChinese())
        RetranslateUiZh();
    else
        RetranslateUiEn();
}

void Widget::RetranslateUiZh()
{
    const InterfaceWindows windows = interfaceWindows();
    const double scale = WindowStyle::uiScale();
    RetranslateInterface(windows, m_textRows ? *m_textRows : InterfaceTextRows(windows, scale), TextLanguage::Chinese,
                         scale, [this]() { TranslateTypeColumn(); });
}

void Widget::RetranslateUiEn()
{
    const InterfaceWindows windows = interfaceWindows();
    const double scale = WindowStyle::uiScale();
    RetranslateInterface(windows, m_textRows ? *m_textRows : InterfaceTextRows(windows, scale), TextLanguage::English,
                         scale, [this]() { TranslateTypeColumn(); });
}

void Widget::SetSettingsMenuTextsZh()
{
    SetSettingsMenuTexts(m_settingSelect->getListWidget(0), TextLanguage::Chinese);
}

void Widget::SetSettingsMenuTextsEn()
{
    SetSettingsMenuTexts(m_settingSelect->getListWidget(0), TextLanguage::English);
}

void Widget::OnLanguageDialogOk()
{
    if (m_languageUi->getCheckBox(1)->isChecked())
        RetranslateUiEn();
    else
        RetranslateUiZh();
    m_languageUi->hide();
    if (m_settingSelect->isVisible())
        m_settingSelect->hide();
    if (m_quickLocationList && m_quickLocationList->isVisible())
        m_quickLocationList->hide();
}

void Widget::OnBackgroundChosen(const QString& color, const QString& imagepath, bool)
{
    m_background->StorePending(color, imagepath);
}

void Widget::OnSendBackground(const QString&, const QString&, bool apply)
{
    if (apply) {
        const bool applied = m_background->ApplyPending();
        if (!applied)
            changeBKUi->RefuseApply();
        // Hiding the chooser shows the background in use again.
        changeBKUi->hide();
        if (!applied)
            varnix::ShowWarningBox(QStringLiteral("Warning"), QStringLiteral("背景图片设置失败"));
    } else {
        m_background->PreviewPending();
    }
    if (m_settingSelect->isVisible())
        m_settingSelect->hide();
    if (m_quickLocationList && m_quickLocationList->isVisible())
        m_quickLocationList->hide();
}

void Widget::OnChangeBackgroundClosed()
{
    m_background->ReturnToApplied();
}

void Widget::OnChangeBackgroundClicked()
{
    m_background->FollowWindowSize();
    if (!m_background->BKIsGif() && !m_background->imagepath().isEmpty() && m_settingSelect->isVisible())
        m_settingSelect->hide();
}

void Widget::OnUpdateIniFile(const QString& backgroundpath)
{
    WriteConfig(QStringLiteral("backgroundpath"), backgroundpath);
}

void Widget::OnUpdateOriginalPath(const QString& originalpath)
{
    WriteConfig(QStringLiteral("originalpath"), originalpath);
}
