/*
 * Logs a debug line when the start path is not a readable folder, and signals the end either way.
 */
#include "InitFolder.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QFileInfo>

void initFolder::Run(QTreeWidget* tree, const QString& path)
{
    Q_UNUSED(tree)
    const QFileInfo folder(path);
    if (!folder.isDir() || !folder.isReadable())
        qCDebug(lcFiles) << "initFolder: the start folder cannot be read:" << path;
    emit endinit();
}
