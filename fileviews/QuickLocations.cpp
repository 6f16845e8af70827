/*
 * Fills a list widget with the drives' root paths and then the desktop folder, each with its icon.
 */
#include "QuickLocations.h"

#include "FileIcons.h"
#include "core/platform/AppPaths.h"

#include <QDir>
#include <QListWidget>
#include <QStandardPaths>

QString DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString StartFolder()
{
    return varnix::UserFolderOrHome(QStandardPaths::DesktopLocation);
}

QStringList QuickLocationPaths()
{
    QStringList paths;
    // On Unix drives() gives just the root "/".
    for (const QFileInfo& drive : QDir::drives())
        paths.append(drive.absolutePath());
    paths.append(DesktopFolder());
    return paths;
}

void FillLocationList(QListWidget* list)
{
    // Clearing first, which also deletes the old items, keeps a repeated fill from doubling the
    // entries.
    list->clear();
    for (const QString& path : QuickLocationPaths())
        list->addItem(new QListWidgetItem(GetFileIcon(path), path));
}
