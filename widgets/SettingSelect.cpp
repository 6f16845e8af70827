/*
 * Builds the settings menu and fits its fixed size to its entries. The constructor's sizes are
 * only a start: ApplySettingsMenuSize reads the list's row count, takes a pair of sizes from
 * SettingsMenuSizeFor and applies both, so it has to run again when rows, language or scale
 * change.
 */
#include "SettingSelect.h"

#include "widgets/WindowStyle.h"

#include <QListWidget>
#include <QVBoxLayout>

using WindowStyle::scaled;

SettingSelect::SettingSelect(QWidget* parent)
    : QDialog(parent, Qt::Popup)
{
    const double scale = WindowStyle::uiScale();

    auto* list = new QListWidget;
    m_listWidgetMap.insert(0, list);

    // Without a window type the popup becomes a panel inside the main window, placed in its coordinates.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(
        QStringLiteral("background-color:%1;color:%2;").arg(WindowStyle::DialogBackground, WindowStyle::LightText));
    setFixedSize(scaled(125, scale), scaled(110, scale));

    list->setFixedSize(scaled(100, scale), scaled(100, scale));
    list->setStyleSheet(QStringLiteral("border:none;"));
    list->setFont(WindowStyle::Font(12));
    list->addItems({QStringLiteral("皮肤"), QStringLiteral("软件版本"), QStringLiteral("语言切换")});

    auto* layout = new QVBoxLayout(this);
    // Adding the list to the layout makes the dialog its parent, and so its owner.
    layout->addWidget(list);

    connect(list, &QListWidget::itemClicked, this, &SettingSelect::clickedlist);
    // An explicit hide keeps this child from appearing together with its parent.
    hide();
}

SettingsMenuSize SettingsMenuSizeFor(MenuLanguage language, int rowCount)
{
    const bool loggedOut = rowCount == 3;
    if (language == MenuLanguage::Chinese)
        return loggedOut ? SettingsMenuSize {{125, 100}, {100, 100}} : SettingsMenuSize {{125, 140}, {110, 150}};
    return loggedOut ? SettingsMenuSize {{100, 100}, {120, 110}} : SettingsMenuSize {{130, 140}, {150, 150}};
}

void ApplySettingsMenuSize(SettingSelect* menu, MenuLanguage language, double scale)
{
    QListWidget* list = menu->getListWidget(SettingSelect::MenuList);
    const SettingsMenuSize size = SettingsMenuSizeFor(language, list->count());
    // With 3 rows in Chinese at scale 1.5 the menu becomes 187 x 150, since 187.5 is truncated.
    menu->setFixedSize(scaled(size.menu.width(), scale), scaled(size.menu.height(), scale));
    list->setFixedSize(scaled(size.list.width(), scale), scaled(size.list.height(), scale));
}

void HidePopups(QWidget* settingsMenu, QWidget* quickLocations)
{
    if (settingsMenu)
        settingsMenu->hide();
    if (quickLocations)
        quickLocations->hide();
}
