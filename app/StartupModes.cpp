/*
 * Turns start arguments into decisions: the mode, the stored form of a path, the proposed target
 * and archive names, and the list of paths to pack. The functions keep no state between calls.
 * Most work on text alone, while PackNameProposal looks at the disk and TakePathList also writes
 * to it.
 */
#include "StartupModes.h"

#include "core/platform/Logging.h"
#include "dialogs/PackRules.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace varnix {

StartMode ModeOf(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return StartMode::Window;
    // With one argument the word is null, matches neither comparison and falls through to
    // PackList.
    const QString word = arguments.size() > 1 ? arguments.at(1) : QString();
    if (word == QLatin1String("decompress"))
        return StartMode::Decompress;
    if (word == QLatin1String("doubleclick"))
        return StartMode::DoubleClick;
    return StartMode::PackList;
}

QString NormaliseStartupPath(const QString& argument)
{
#ifdef Q_OS_WIN
    QString path = argument;
    return path.replace(QLatin1Char('\\'), QLatin1String("//"));
#else
    return argument;
#endif
}

QString UnpackTargetProposal(const QString& archivePath)
{
    // "/d/a.tar.gz" gives "/d/a.tar": only the last suffix goes.
    const int dot = archivePath.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? archivePath : archivePath.left(dot);
}

QString PackNameProposal(const QString& firstPath)
{
    const QFileInfo info(firstPath);
    if (!info.isFile())
        return firstPath + QStringLiteral(".vnx");
    if (!firstPath.contains(QLatin1Char('.')))
        return QString();
    // The "." may sit in a folder name: "/d.x/readme" gives "/d.x/readme.vnx".
    if (info.suffix().isEmpty())
        return firstPath + QStringLiteral(".vnx");
    // "/d/a.tar.gz" gives "/d/a.tar.vnx".
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".vnx");
}

QString InsertBeforeLastDotUntilFree(QString text)
{
    // The same rule as the packing dialog's own proposal.
    return PackRules::FreeArchiveName(text);
}

PathList TakePathList(const QString& file)
{
    PathList list;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        list.error = input.errorString();
        return list;
    }
    // A folder opens on some systems; reading it fails, which is the same as not opening it.
    if (QFileInfo(file).isDir()) {
        list.error = QStringLiteral("Is a directory");
        return list;
    }
    QTextStream stream(&input); // the locale's encoding, the system's 8-bit code page
    while (!stream.atEnd())
        list.paths.append(stream.readLine());
    // Closed first because Windows refuses to replace an open file.
    input.close();
    list.readable = true;

    // Committing without writing replaces the file with an empty one; on failure the paths read
    // are still returned.
    QSaveFile empty(file);
    if (!empty.open(QIODevice::WriteOnly) || !empty.commit())
        qCDebug(lcStartup) << "Failed to open file for clearing content.";
    return list;
}

} // namespace varnix
