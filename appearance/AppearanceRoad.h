#pragma once

#include "appearance/InterfaceTexts.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class ChangeBackGroundUI;
class LanguageChangeUI;
class MainBackground;
class SettingSelect;
class UpdateRoad;
class QWidget;

// The main window's looks: the background beneath its content and the skin chooser that changes it, the language
// window, and the interface text table that the two retranslation routines walk. It makes the background (a child
// of the main window, which ends with it) and holds the chooser and the language window, which the main window
// makes for it and deletes when it goes; it keeps the windows the text table covers and the table's rows. It reaches
// the store and the file tree's type column through what it is handed, and hides the main window's popups itself.
// GUI thread only.
class AppearanceRoad : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        // The configuration store.
        std::function<QString(const QString& key)> readConfig;
        std::function<void(const QString& key, const QString& value)> writeConfig;
        // Rewrites the main file tree's type column into the interface language (the last step of a switch).
        std::function<void()> translateTypeColumn;
    };

    // Makes the background over `mainWindow` (custom pictures are copied into `imageFolder`; the program's own
    // pictures lie in `shippedFolder`) and shows the one the store names ("backgroundpath", "originalpath").
    AppearanceRoad(QWidget* mainWindow, const QString& imageFolder, const QString& shippedFolder, Services services,
                   QObject* parent = nullptr);
    ~AppearanceRoad() override;

    // The windows made in a later start-up step: the skin chooser and the language window, and the main window's
    // popups that a choice hides (the settings menu, whose items the road also translates, and the quick-location
    // list; either may be null). The file views ask the language window's "English" box for the language from now.
    void SetWindows(ChangeBackGroundUI* skinChooser, LanguageChangeUI* languageWindow, SettingSelect* settingsMenu,
                    QWidget* quickLocations);
    // The version and update road, held from now on (it becomes this road's child): its version window is the
    // settings menu's third window beside the skin chooser and the language window.
    void SetUpdateRoad(UpdateRoad* road);
    // The windows the text table covers (the skin chooser's and the version window's slots are filled with the
    // road's own); the table's rows are made from them once, here.
    void SetInterfaceWindows(const InterfaceWindows& windows);

    MainBackground* background() const { return m_background; }
    ChangeBackGroundUI* skinChooser() const { return m_skinChooser; }
    LanguageChangeUI* languageWindow() const { return m_languageWindow; }
    UpdateRoad* updateRoad() const { return m_updateRoad; }
    const InterfaceWindows& interfaceWindows() const { return m_windows; }
    // The table's rows (none before the windows are handed over).
    const QVector<TextRow>& interfaceTextRows() const;

    // True while the interface language is Chinese: the language window's "简体中文" box is ticked (always before
    // that window exists).
    bool InterfaceIsChinese() const;
    // Applies the current language to every text of the table again (after a change that wrote Chinese texts, and
    // before every settings-menu action).
    void ReapplyLanguage();
    // The whole interface text table with its rules, for one language; any number of times.
    void RetranslateUiZh();
    void RetranslateUiEn();
    // The settings menu's items only, for one language.
    void SetSettingsMenuTextsZh();
    void SetSettingsMenuTextsEn();
    // The settings menu's "皮肤" row opens the chooser: the tile of the background in use is marked.
    void MarkSkinInUse();

    // The language window's "确认": the chosen language applied, the window and the popups hidden.
    void OnLanguageDialogOk();
    // The skin chooser's choice: kept as pending, then applied (or refused, with a warning) or previewed; the
    // popups hidden.
    void OnBackgroundChosen(const QString& color, const QString& imagepath, bool apply);
    void OnSendBackground(const QString& color, const QString& imagepath, bool apply);
    // The chooser closed: the background in use again.
    void OnChangeBackgroundClosed();
    // The window was resized: the background follows, and the settings menu closes under a still picture.
    void OnChangeBackgroundClicked();
    // The applied background and the chosen file of a custom picture into the store.
    void OnUpdateIniFile(const QString& backgroundpath);
    void OnUpdateOriginalPath(const QString& originalpath);

private:
    void Retranslate(TextLanguage language);
    void HidePopups();

    Services m_services;
    MainBackground* m_background = nullptr;
    ChangeBackGroundUI* m_skinChooser = nullptr;
    LanguageChangeUI* m_languageWindow = nullptr;
    SettingSelect* m_settingsMenu = nullptr;
    QWidget* m_quickLocations = nullptr;
    UpdateRoad* m_updateRoad = nullptr;
    InterfaceWindows m_windows;
    // Made once, when the windows are handed over; until then a switch makes the rows of the windows it knows.
    QVector<TextRow> m_textRows;
    bool m_textRowsMade = false;
};
