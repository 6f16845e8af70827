#pragma once

#include "widgets/WidgetMap.h"

#include <QDialog>
#include <QSize>

class QListWidget;

// The settings menu: a small list under the title bar's settings button with the skin, version and language
// entries, plus logout and account cancellation while a user is logged in. A child panel of the main window
// (frameless, no window type), shown and hidden on the GUI thread and never destroyed while the program runs.
class SettingSelect : public QDialog
{
    Q_OBJECT

public:
    explicit SettingSelect(QWidget* parent);

    // List 0, the menu entries; null for another key.
    enum ListWidgetKey { MenuList = 0 };
    QListWidget* getListWidget(int key) const { return m_listWidgetMap.get(key); }

signals:
    // An entry was clicked; the receiver reads the list's current item.
    void clickedlist();

private:
    WidgetMap<QListWidget> m_listWidgetMap;
};

enum class MenuLanguage { Chinese, English };

// The fixed sizes of the menu and of its list at 96 dpi, by language and number of entries.
struct SettingsMenuSize
{
    QSize menu;
    QSize list;
};

// Three entries (logged out) have sizes of their own; any other count gets the logged-in sizes.
SettingsMenuSize SettingsMenuSizeFor(MenuLanguage language, int rowCount);

// Sizes the menu and its list for its current number of entries, each value scaled and truncated.
void ApplySettingsMenuSize(SettingSelect* menu, MenuLanguage language, double scale);

// The one way the main window's two popups close: the settings menu and the quick-location list are hidden, also
// while the main window itself is hidden, so neither comes back when it shows again. A null popup is passed over.
void HidePopups(QWidget* settingsMenu, QWidget* quickLocations);
