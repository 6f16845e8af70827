/*
 * Opens the window that belongs to the clicked settings item: addRow registers the rows
 * beforehand, and a click walks them in the order added and stops at the first match.
 */
#include "SettingsMenuHandler.h"

#include <QListWidget>
#include <QWidget>

SettingsMenuHandler::SettingsMenuHandler(const AccountContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

void SettingsMenuHandler::addRow(const QStringList& words, QWidget* window, std::function<void()> prepare)
{
    m_rows.append(Row {words, window, std::move(prepare)});
}

void SettingsMenuHandler::OnSettingsMenuItem()
{
    ApplyLanguage(m_context);
    QListWidget* list = m_context.settingsList;
    const QListWidgetItem* item = list ? list->currentItem() : nullptr;
    const QString text = item ? item->text() : QString();
    for (const Row& row : qAsConst(m_rows)) {
        if (!row.window || !row.words.contains(text))
            continue;
        CentreOn(m_context.mainWindow, row.window);
        // Modality must be set while the window is hidden; Qt does not apply a change to one
        // already visible.
        row.window->setWindowModality(Qt::ApplicationModal);
        if (row.prepare)
            row.prepare();
        row.window->show();
        break;
    }
    if (m_context.settingsMenu)
        m_context.settingsMenu->hide();
    if (list)
        list->clearSelection();
}
