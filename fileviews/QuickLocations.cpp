#include "QuickLocations.h"

#include "FileIcons.h"

#include <QDir>
#include <QListWidget>
#include <QStandardPaths>

QString DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString StartFolder()
{
    const QString desktop = DesktopFolder();
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QStringList QuickLocationPaths()
{
    QStringList paths;
    for (const QFileInfo& drive : QDir::drives())
        paths.append(drive.absolutePath());
    paths.append(DesktopFolder());
    return paths;
}

void FillLocationList(QListWidget* list)
{
    list->clear();
    for (const QString& path : QuickLocationPaths())
        list->addItem(new QListWidgetItem(GetFileIcon(path), path));
}
