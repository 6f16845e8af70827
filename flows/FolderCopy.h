#pragma once

#include <QString>
#include <QVector>

class QTreeWidgetItem;

// Copies of files and folders dropped onto the file tree while it lists a disk folder. Nothing is ever overwritten,
// links are never followed (a link inside a copied folder is left out), and a folder is never copied into itself.
// Every failure shows its box through the message sink and the copy goes on with the next item. GUI thread (the
// boxes block until they are closed).

// Copies the folder `source` to the new folder `target`: its plain files (hidden ones left out), then each
// subfolder the same way. False, copying nothing, when `target` exists already; false with the box
// "<source>文件不可移动!" when `target` lies in `source` or cannot be made. A file that cannot be copied shows the
// same box with its own path. True once the folder was made.
bool CopyFolderRecursive(const QString& source, const QString& target);

// One dropped item that now has its copy in the listed folder.
struct DroppedCopy
{
    QString source;
    QString copy;
    bool folder = false;
};

// Copies the dropped paths into `folder`, in order: a missing or unreadable path shows "文件不存在或不可读!", a
// folder goes through CopyFolderRecursive (an existing copy is passed over silently), a file is copied without
// overwriting ("复制失败，目标路径存在同名文件或路径不可写入!" when that fails); anything else is skipped.
// Returns the copies made, in order.
QVector<DroppedCopy> CopyDroppedPaths(const QVector<QString>& paths, const QString& folder);

// The row a copy gets at the end of the tree: name with the dropped path's icon, the size ("0" for a folder), the
// type ("文件夹", or the suffix in upper case and "文件"), the dropped item's modification time; column 0 keeps the
// copy's full path under Qt::UserRole. GUI thread (icons).
QTreeWidgetItem* DroppedRow(const DroppedCopy& copy);
