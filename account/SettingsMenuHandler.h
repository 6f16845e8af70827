#pragma once

#include "AccountContext.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

// What a click on a settings-menu item opens: the item's text (in either language) decides, never its row.
// Each row names its words, its window and what to prepare before the window shows. The account rows are added
// by the account flows; the appearance rows by their own.
// GUI thread only; kept by the main window for the whole run.
class SettingsMenuHandler : public QObject
{
    Q_OBJECT
public:
    SettingsMenuHandler(const AccountContext& context, QObject* parent = nullptr);

    void addRow(const QStringList& words, QWidget* window, std::function<void()> prepare = {});

    // The menu's click: applies the language again, opens the clicked item's window centred on the main window
    // and application-modal, then hides the menu and clears its selection.
    void OnSettingsMenuItem();

private:
    struct Row
    {
        QStringList words;
        QWidget* window = nullptr;
        std::function<void()> prepare;
    };

    AccountContext m_context;
    QList<Row> m_rows;
};
