#include "InitFolder.h"

#include <QDebug>
#include <QFileInfo>

void initFolder::Run(QTreeWidget* tree, const QString& path)
{
    Q_UNUSED(tree)
    const QFileInfo folder(path);
    if (!folder.isDir() || !folder.isReadable())
        qDebug() << "initFolder: the start folder cannot be read:" << path;
    emit endinit();
}
