/*
 * Carries the user's choices of background and language to the widgets and the configuration
 * store. A background choice is first stored as pending in MainBackground, then a second call
 * applies or previews it; a language choice is read from the language window's boxes and walked
 * over the text rows. Calls build on each other: the constructor makes the background, SetWindows
 * and SetUpdateRoad supply windows, and SetInterfaceWindows then fixes the rows from all of them.
 */
#include "appearance/AppearanceRoad.h"

#include "appearance/ChangeBackGroundUI.h"
#include "appearance/LanguageChangeUI.h"
#include "appearance/MainBackground.h"
#include "appearance/UpdateRoad.h"

#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"
#include "fileviews/TypeTexts.h"
#include "widgets/SettingSelect.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QDebug>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

AppearanceRoad::AppearanceRoad(QWidget* mainWindow, const QString& imageFolder, const QString& shippedFolder,
                               Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_windows.mainWindow = mainWindow;
    m_background = new MainBackground(mainWindow, imageFolder, shippedFolder);
    // The parameter was moved from above, so the store is read through the member. readConfig must
    // be set, since calling an empty std::function throws.
    m_background->ShowStored(m_services.readConfig(QStringLiteral("backgroundpath")),
                             m_services.readConfig(QStringLiteral("originalpath")));
    // A custom picture whose copy failed after "确定" was not applied after all: the chooser's index goes back.
    connect(m_background, &MainBackground::applyFailed, this, [this]() {
        // The chooser is null until SetWindows has run, yet the background can already report a
        // failure.
        if (m_skinChooser)
            m_skinChooser->UndoApply();
        varnix::ShowBox(varnix::Box::BackgroundFailed);
    });
}

AppearanceRoad::~AppearanceRoad() = default;

void AppearanceRoad::SetWindows(ChangeBackGroundUI* skinChooser, LanguageChangeUI* languageWindow,
                                SettingSelect* settingsMenu, QWidget* quickLocations)
{
    m_skinChooser = skinChooser;
    m_languageWindow = languageWindow;
    m_settingsMenu = settingsMenu;
    m_quickLocations = quickLocations;
    m_windows.skin = skinChooser;
    m_windows.settingsMenu = settingsMenu;
    // The file views ask for the interface language too; the "English" box answers.
    SetTextLanguageSource([window = QPointer<LanguageChangeUI>(languageWindow)]() {
        // The QPointer turns null when the window is deleted, so later questions get Chinese
        // instead of reaching a dead widget. The lambda does not capture this road, so it may
        // outlive it.
        return window && window->getCheckBox(LanguageChangeUI::EnglishBox)->isChecked() ? TextLanguage::English
                                                                                        : TextLanguage::Chinese;
    });
}

void AppearanceRoad::SetUpdateRoad(UpdateRoad* road)
{
    // Call this before SetInterfaceWindows: rows already made are not rebuilt for a version window
    // that arrives later. The road must not be null.
    m_updateRoad = road;
    road->setParent(this);
    m_windows.version = road->versionWindow();
}

void AppearanceRoad::SetInterfaceWindows(const InterfaceWindows& windows)
{
    // Saved because the next assignment overwrites the whole struct; a caller that leaves
    // mainWindow null keeps the constructor's window.
    QWidget* mainWindow = m_windows.mainWindow;
    m_windows = windows;
    if (!m_windows.mainWindow)
        m_windows.mainWindow = mainWindow;
    m_windows.skin = m_skinChooser;
    if (m_updateRoad)
        m_windows.version = m_updateRoad->versionWindow();
    m_textRows = InterfaceTextRows(m_windows, WindowStyle::uiScale());
    m_textRowsMade = true;
}

const QVector<TextRow>& AppearanceRoad::interfaceTextRows() const
{
    return m_textRows;
}

bool AppearanceRoad::InterfaceIsChinese() const
{
    // This asks the Chinese box, while the text source and OnLanguageDialogOk ask the English one.
    // They agree only while exactly one of the two is ticked.
    return !m_languageWindow || m_languageWindow->getCheckBox(LanguageChangeUI::ChineseBox)->isChecked();
}

void AppearanceRoad::ReapplyLanguage()
{
    if (InterfaceIsChinese())
        RetranslateUiZh();
    else
        RetranslateUiEn();
}

void AppearanceRoad::RetranslateUiZh()
{
    Retranslate(TextLanguage::Chinese);
}

void AppearanceRoad::RetranslateUiEn()
{
    Retranslate(TextLanguage::English);
}

void AppearanceRoad::Retranslate(TextLanguage language)
{
    const double scale = WindowStyle::uiScale();
    // The wrapper makes an unset service a step that does nothing, where calling the empty
    // function itself would throw.
    const std::function<void()> typeColumn = [this]() {
        if (m_services.translateTypeColumn)
            m_services.translateTypeColumn();
    };
    // The flag decides, not an empty list, so a table made with no rows still counts as made.
    RetranslateInterface(m_windows, m_textRowsMade ? m_textRows : InterfaceTextRows(m_windows, scale), language, scale,
                         typeColumn);
}

void AppearanceRoad::SetSettingsMenuTextsZh()
{
    if (m_settingsMenu)
        SetSettingsMenuTexts(m_settingsMenu->getListWidget(SettingSelect::MenuList), TextLanguage::Chinese);
}

void AppearanceRoad::SetSettingsMenuTextsEn()
{
    if (m_settingsMenu)
        SetSettingsMenuTexts(m_settingsMenu->getListWidget(SettingSelect::MenuList), TextLanguage::English);
}

void AppearanceRoad::MarkSkinInUse()
{
    // SetWindows must have run, as the chooser is used without a null check.
    qCDebug(lcAppearance) << "changeBKUi->softwareSerior:" << m_skinChooser->softwareSerior;
    m_skinChooser->MarkTile(m_skinChooser->softwareSerior);
}

// The member hides the free function of the same name, so the call needs its leading "::".
void AppearanceRoad::HidePopups()
{
    ::HidePopups(m_settingsMenu, m_quickLocations);
}

void AppearanceRoad::OnLanguageDialogOk()
{
    if (m_languageWindow->getCheckBox(LanguageChangeUI::EnglishBox)->isChecked())
        RetranslateUiEn();
    else
        RetranslateUiZh();
    m_languageWindow->hide();
    HidePopups();
}

// Only records the choice; the apply flag is ignored here and acted on in OnSendBackground, which
// must therefore come second.
void AppearanceRoad::OnBackgroundChosen(const QString& color, const QString& imagepath, bool)
{
    m_background->StorePending(color, imagepath);
}

// Colour and path are ignored because the pending choice already holds them.
void AppearanceRoad::OnSendBackground(const QString&, const QString&, bool apply)
{
    if (apply) {
        // Covers a failure known at once; one that shows up later arrives through applyFailed. The
        // refusal comes before the chooser is hidden, and the box waits until after it.
        const bool applied = m_background->ApplyPending();
        if (!applied)
            m_skinChooser->RefuseApply();
        // Hiding the chooser shows the background in use again.
        m_skinChooser->hide();
        if (!applied)
            varnix::ShowBox(varnix::Box::BackgroundFailed);
    } else {
        m_background->PreviewPending();
    }
    HidePopups();
}

void AppearanceRoad::OnChangeBackgroundClosed()
{
    m_background->ReturnToApplied();
}

void AppearanceRoad::OnChangeBackgroundClicked()
{
    m_background->FollowWindowSize();
    // A GIF or an empty image path leaves the menu open.
    if (!m_background->BKIsGif() && !m_background->imagepath().isEmpty() && m_settingsMenu
        && m_settingsMenu->isVisible())
        m_settingsMenu->hide();
}

void AppearanceRoad::OnUpdateIniFile(const QString& backgroundpath)
{
    // The key must match the one the constructor reads, or the next start will not find the
    // background.
    m_services.writeConfig(QStringLiteral("backgroundpath"), backgroundpath);
}

void AppearanceRoad::OnUpdateOriginalPath(const QString& originalpath)
{
    m_services.writeConfig(QStringLiteral("originalpath"), originalpath);
}
