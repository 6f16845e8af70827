/*
 * Brings dropped files and folders into the listed disk folder and builds tree rows for the
 * copies. CopyDroppedPaths tells files from folders; a folder is checked once on real paths in
 * CopyFolderRecursive and then goes down CopyFolderInto level by level. What was copied comes back
 * as DroppedCopy records, from which DroppedRow makes the rows. No state is kept between calls:
 * the disk itself tells what is already there.
 */
#include "FolderCopy.h"

#include "fileviews/FileIcons.h"
#include "fileviews/TypeTexts.h"
#include "widgets/WindowStyle.h"

#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidgetItem>

namespace {

void CannotMove(const QString& path)
{
    varnix::ShowBox(varnix::Box::NotMovable, {path});
}

// Whether `inner` is `outer` or lies below it, judged on the real paths of what exists.
bool LiesIn(const QString& inner, const QString& outer)
{
    const QString outerPath = QFileInfo(outer).canonicalFilePath();
    if (outerPath.isEmpty())
        return false;
    // The target does not exist yet: its nearest existing folder tells where it will be.
    QString probe = QDir::cleanPath(QFileInfo(inner).absoluteFilePath());
    QString rest;
    // Example: outer is /data/a and inner is /data/a/x/y, with no x yet. The probe climbs to
    // /data/a while rest grows from /y to /x/y, so innerPath becomes /data/a/x/y, which lies below
    // outer.
    while (!QFileInfo::exists(probe)) {
        const int slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        rest = probe.mid(slash) + rest;
        probe = probe.left(slash);
    }
    const QString innerPath = QFileInfo(probe).canonicalFilePath() + rest;
    // The added slash keeps /data/ab from counting as inside /data/a; a root path already ends in
    // one.
    return innerPath == outerPath
        || innerPath.startsWith(outerPath.endsWith(QLatin1Char('/')) ? outerPath : outerPath + QLatin1Char('/'));
}

bool CopyFolderInto(const QString& source, const QString& target)
{
    const QFileInfo targetInfo(target);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    if (targetInfo.exists() || targetInfo.isSymLink())
        return false;
    if (!QDir().mkpath(target)) {
        CannotMove(source);
        return false;
    }
    const QDir folder(source);
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files)) {
        if (file.isSymLink()) {
            qCDebug(lcArchive) << "link not copied:" << file.absoluteFilePath();
            continue;
        }
        if (!QFile::copy(file.absoluteFilePath(), QDir(target).filePath(file.fileName())))
            CannotMove(file.absoluteFilePath());
    }
    for (const QFileInfo& sub : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (sub.isSymLink()) {
            qCDebug(lcArchive) << "link not followed:" << sub.absoluteFilePath();
            continue;
        }
        // The result is not used: a subfolder that fails neither stops its siblings nor changes
        // the true returned for this folder.
        CopyFolderInto(sub.absoluteFilePath(), QDir(target).filePath(sub.fileName()));
    }
    return true;
}

} // namespace

bool CopyFolderRecursive(const QString& source, const QString& target)
{
    // One check for the top folder is enough: links below it are not followed, so the recursion
    // cannot come round to the target.
    if (LiesIn(target, source)) {
        CannotMove(source);
        return false;
    }
    return CopyFolderInto(source, target);
}

QVector<DroppedCopy> CopyDroppedPaths(const QVector<QString>& paths, const QString& folder)
{
    QVector<DroppedCopy> copies;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isReadable()) {
            varnix::ShowBox(varnix::Box::SourceUnreadable);
            continue;
        }
        // cleanPath drops a trailing slash, so /data/docs/ gives docs instead of an empty name. A
        // root still gives an empty one and is passed over below.
        const QString name = QFileInfo(QDir::cleanPath(info.absoluteFilePath())).fileName();
        const QString copy = QDir(folder).filePath(name);
        if (info.isDir()) {
            if (!name.isEmpty() && CopyFolderRecursive(path, copy))
                copies.append({path, copy, true});
        } else if (info.isFile()) {
            if (QFile::copy(path, copy))
                copies.append({path, copy, false});
            else
                varnix::ShowBox(varnix::Box::CopyFailed);
        }
    }
    return copies;
}

QTreeWidgetItem* DroppedRow(const DroppedCopy& copy)
{
    const QFileInfo source(copy.source);
    auto* row = new QTreeWidgetItem(0);
    row->setText(0, QFileInfo(copy.copy).fileName());
    row->setIcon(0, QIcon(GetFileIcon(copy.source).pixmap(12, 12)));
    row->setData(0, Qt::UserRole, copy.copy);
    const QString modified = source.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (copy.folder) {
        row->setText(1, QStringLiteral("0"));
        row->setText(3, TypeTexts::Folder);
        row->setText(4, modified);
        row->setFont(0, WindowStyle::Font(12));
    } else {
        row->setText(1, QString::number(source.size()));
        // suffix() is what follows the last dot: a.tar.gz gives GZ.
        row->setText(3, source.suffix().toUpper() + TypeTexts::PlainFile);
        row->setText(4, modified);
        for (int column = 0; column < 6; ++column)
            row->setFont(column, WindowStyle::Font(11));
    }
    return row;
}
