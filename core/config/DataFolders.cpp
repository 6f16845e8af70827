/*
 * Decides whether a folder may serve as the data folder, claims it with a mark file and removes
 * known leftovers from it. PrepareFolders() sets the order: InspectDataFolder() classifies without
 * changing anything, ClaimDataFolder() marks a missing or adoptable folder, and ClearDataFolder()
 * then cleans it, which it does only where the mark is present. The mark on disk is the record
 * that links one start to the next; no result is held in memory between calls. Both inspection and
 * cleaning ask refusalOf() first, so a mark cannot make a refused folder acceptable.
 */
#include "DataFolders.h"

#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnix {

namespace {

    // The canonical form of a folder, or its clean absolute path when it does not exist.
    QString canonicalFolder(const QString& folder)
    {
        const QFileInfo info(folder);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    }

    // Compares text only, so both paths must already be in the form canonicalFolder() gives.
    bool isSameOrInside(const QString& inner, const QString& outer)
    {
        if (inner == outer)
            return true;
        // The closing slash keeps "/data/ab" from counting as inside "/data/a". A root already
        // ends in one, and a second would match nothing.
        const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
        return inner.startsWith(prefix);
    }

    // Removes one entry: a link or a file by itself, a folder with its content.
    bool removeEntry(const QFileInfo& entry)
    {
        // isDir() follows links, so the link test has to come first; otherwise a link to a folder
        // would reach removeRecursively().
        if (entry.isSymLink() || !entry.isDir())
            return QFile::remove(entry.absoluteFilePath());
        return QDir(entry.absoluteFilePath()).removeRecursively();
    }

    // One verdict for two callers: CleaningRefusal() turns it into words and InspectDataFolder()
    // into a state. A new value needs a case in both.
    enum class Refusal { None, NoFolder, Root, Home, Program };

    Refusal refusalOf(const QString& folder)
    {
        if (folder.trimmed().isEmpty())
            return Refusal::NoFolder;
        const QString target = canonicalFolder(folder);
        if (QFileInfo(target).isRoot() || target == QDir::rootPath())
            return Refusal::Root;
        const QString home = canonicalFolder(QDir::homePath());
        // The home folder is the inner one here: with home "/home/u", both "/home/u" and "/home"
        // are refused, while "/home/u/data" passes.
        if (isSameOrInside(home, target))
            return Refusal::Home;
        const QString programDir = AppPaths::instance().programDir();
        if (!programDir.isEmpty()) {
            // The program folder belongs to the installation and the updater replaces what is in it.
            const QString program = canonicalFolder(programDir);
            // Tested in both directions, unlike the home folder: with the program in "/opt/p",
            // both "/opt" and "/opt/p/data" are refused, while "/opt/q" passes.
            if (isSameOrInside(program, target) || isSameOrInside(target, program))
                return Refusal::Program;
        }
        return Refusal::None;
    }

    bool hasMark(const QString& folder)
    {
        const QFileInfo mark(QDir(folder).filePath(DataFolderMarkName()));
        // isFile() follows links, so a link bearing the mark's name has to be ruled out
        // separately.
        return mark.isFile() && !mark.isSymLink();
    }

    bool belongsToAnotherUser(const QString& folder)
    {
#ifdef Q_OS_WIN
        // No owner is compared on Windows, so InspectDataFolder() does not report OtherUser there.
        Q_UNUSED(folder);
        return false;
#else
        const QByteArray path = QFile::encodeName(folder);
        struct stat facts
        {
        };
        // lstat() looks at the link itself and stat() at what it leads to. Another user's link is
        // thus caught even when its target belongs to this user.
        if (::lstat(path.constData(), &facts) == 0 && S_ISLNK(facts.st_mode) && facts.st_uid != ::getuid())
            return true;
        return ::stat(path.constData(), &facts) == 0 && facts.st_uid != ::getuid();
#endif
    }

    // The default folder of earlier versions, where it is a real folder: a link placed there could lead anywhere.
    bool isEarlierDefault(const QString& folder, const QString& earlierDefault)
    {
        if (earlierDefault.isEmpty())
            return false;
        const QFileInfo location(QDir::cleanPath(earlierDefault));
        if (location.isSymLink() || !location.isDir())
            return false;
        // The given folder may reach the default by another route, since its links are resolved;
        // the default location itself must not be a link.
        return canonicalFolder(folder) == location.canonicalFilePath();
    }

    // What an earlier version (or the desktop's hand-over of paths to pack, before a first start) leaves in a data
    // folder: nothing but kept entries, which the cleaning keeps.
    bool holdsOnlyKeptEntries(const QStringList& entries)
    {
        // An empty list passes, which makes an empty folder adoptable. Names are compared exactly,
        // and one other entry is enough to fail.
        const QStringList kept = KeptDataEntries();
        for (const QString& name : entries) {
            if (!kept.contains(name))
                return false;
        }
        return true;
    }

    // A failure is only logged, so the start-up goes on without the file.
    void createEmptyFile(const QString& path)
    {
        if (QFileInfo::exists(path))
            return;
        QFile file(path);
        // NewOnly never truncates a file that appeared in the meantime.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            qCDebug(lcStore) << "cannot create" << path << file.errorString();
    }

} // namespace

QStringList KeptDataEntries()
{
    // These names decide adoption, through holdsOnlyKeptEntries(). Adding one widens the set of
    // unmarked folders that can be claimed; the cleaning works from its own patterns in
    // DataFolderLeftovers().
    QStringList kept {QStringLiteral("pdf"), QStringLiteral("CompressPath.txt"), QStringLiteral("mycfg.cof"),
                      QStringLiteral("tempfile_0.ys")};
#ifndef Q_OS_WIN
    kept << QStringLiteral("image");
#endif
    return kept;
}

QString DataFolderMarkName()
{
    return QStringLiteral(".varnix-data");
}

QStringList DataFolderLeftovers(const QString& folder)
{
    QStringList leftovers;
    const QDir dir(folder);
    // The preview folders, made by the system from "preview-XXXXXX" (DocumentPreview::MakePreviewFolder).
    const QFileInfo previews(dir.filePath(QStringLiteral("pdf")));
    if (previews.isDir() && !previews.isSymLink()) {
        // The pattern is anchored at both ends: "preview-a1B2c3" matches, while "preview-a1B2c"
        // and "preview-a1B2c3-old" do not.
        static const QRegularExpression previewName(QStringLiteral("^preview-[A-Za-z0-9]{6}$"));
        const QFileInfoList entries
            = QDir(previews.filePath())
                  .entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            // The Dirs filter also lists links to folders, so each entry is checked again and
            // links are left out.
            if (entry.isDir() && !entry.isSymLink() && previewName.match(entry.fileName()).hasMatch())
                leftovers << QStringLiteral("pdf/") + entry.fileName();
        }
    }
    // What the store's and the path list's writers leave when the program ends in the middle of a write: the
    // settings' lock file and a temporary copy where the file system cannot make unnamed ones.
    static const QRegularExpression temporaryName(
        QStringLiteral("^(mycfg\\.cof\\.lock|(mycfg\\.cof|CompressPath\\.txt)\\.[A-Za-z0-9]{6})$"));
    // Only the top level of the folder is listed. "mycfg.cof.Ab12Cd" matches, while "mycfg.cof"
    // itself and "mycfg.cof.bak" do not, so the store is not taken for a leftover.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile() && !entry.isSymLink() && temporaryName.match(entry.fileName()).hasMatch())
            leftovers << entry.fileName();
    }
    return leftovers;
}

QString CleaningRefusal(const QString& folder)
{
    switch (refusalOf(folder)) {
    case Refusal::None:
        return QString();
    case Refusal::NoFolder:
        return QStringLiteral("no folder given");
    case Refusal::Root:
        return QStringLiteral("a file-system root");
    case Refusal::Home:
        return QStringLiteral("the home folder or a folder holding it");
    case Refusal::Program:
        return QStringLiteral("the program folder, a folder inside it or holding it");
    }
    // Each enumerator returns above; this is reached only by a value outside the enumeration.
    return QString();
}

bool IsUsable(DataFolderState state)
{
    return state == DataFolderState::Owned || state == DataFolderState::Missing || state == DataFolderState::Adoptable;
}

DataFolderState InspectDataFolder(const QString& folder, const QString& earlierDefault)
{
    switch (refusalOf(folder)) {
    case Refusal::None:
        break;
    case Refusal::NoFolder:
        // An empty or blank path has no state of its own and is reported as a folder that cannot
        // be made.
        return DataFolderState::CannotCreate;
    case Refusal::Root:
        return DataFolderState::Root;
    case Refusal::Home:
        return DataFolderState::Home;
    case Refusal::Program:
        return DataFolderState::Program;
    }
    const QFileInfo info(folder);
    // exists() follows links and is false for a link to nothing. Without the second test such a
    // link would count as Missing and be claimed; so it falls through to NotAFolder.
    if (!info.exists() && !info.isSymLink())
        return DataFolderState::Missing;
    if (!info.isDir())
        return DataFolderState::NotAFolder;
    if (belongsToAnotherUser(folder))
        return DataFolderState::OtherUser;
    // Asked after the owner check, so a marked folder of another user stays OtherUser.
    if (hasMark(folder))
        return DataFolderState::Owned;
    // Hidden and system entries are included, so a folder holding only hidden files is not
    // mistaken for an empty one.
    const QStringList entries
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (holdsOnlyKeptEntries(entries) || isEarlierDefault(folder, earlierDefault))
        return DataFolderState::Adoptable;
    return DataFolderState::Foreign;
}

bool ClaimDataFolder(const QString& folder)
{
    QString problem;
    // The folder is restricted before the mark goes in, so a folder that cannot be made private
    // does not get marked here.
    if (!MakePrivateFolder(folder, &problem)) {
        qWarning() << "the data folder cannot be made private:" << folder << problem;
        return false;
    }
    // An existing mark is left as it is, so claiming a folder twice succeeds.
    if (hasMark(folder))
        return true;
    QFile mark(QDir(folder).filePath(DataFolderMarkName()));
    // NewOnly: never through a link or over a file that appeared in the meantime.
    if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning() << "the data folder cannot be marked:" << folder << mark.errorString();
        return false;
    }
    // The text is for people who open the file; hasMark() checks only that the file is there.
    const QByteArray text = "Varnix keeps its data in this folder. At every start it removes only what it left here "
                            "itself (old preview folders, unfinished temporary files); nothing else is touched.\n";
    // write() may only fill a buffer, so the error is asked for after close() has flushed it.
    const bool written = mark.write(text) == text.size();
    mark.close();
    return written && mark.error() == QFileDevice::NoError;
}

bool ClearDataFolder(const QString& folder)
{
    const QString refusal = CleaningRefusal(folder);
    if (!refusal.isEmpty()) {
        qWarning() << "the data folder is not cleaned:" << folder << "is" << refusal;
        return false;
    }
    // A second condition beside the refusals: a folder may be harmless to clean and still not be
    // the program's.
    if (!hasMark(folder)) {
        qWarning() << "the data folder is not cleaned:" << folder << "is not marked as the program's own";
        return false;
    }
    const QDir dir(folder);
    // The list is complete before the first deletion, so removing entries does not disturb the
    // listing.
    for (const QString& leftover : DataFolderLeftovers(folder)) {
        const QFileInfo entry(dir.filePath(leftover));
        // Noted before the removal, while the entry's kind can still be read from the disk.
        const bool folderEntry = entry.isDir() && !entry.isSymLink();
        removeEntry(entry);
        qCDebug(lcStore) << (folderEntry ? "Deleted folder:" : "Deleted file:") << entry.absoluteFilePath();
    }
    return true;
}

void RemoveUpdateLeftovers(const QString& programFolder)
{
    const QString base = QDir::toNativeSeparators(programFolder) + QDir::separator();
    const QFileInfo pack(base + QStringLiteral("silentPack.vnx"));
    // exists() is false for a link to nothing; the second test lets such a link be removed too.
    if (pack.exists() || pack.isSymLink()) {
        removeEntry(pack);
        qCDebug(lcStore) << "已删除文件 silentPack.vnx";
    } else {
        qCDebug(lcStore) << "未找到 silentPack.vnx 文件";
    }
    const QFileInfo unpacked(base + QStringLiteral("silentPack"));
    // A plain file of this name is left alone; only a folder or a link is removed.
    if (unpacked.isDir() || unpacked.isSymLink()) {
        removeEntry(unpacked);
        qCDebug(lcStore) << "已删除文件夹 silent";
    } else {
        qCDebug(lcStore) << "未找到文件夹 silent";
    }
}

FolderPreparation PrepareFolders(const QString& dataFolder, const QString& programFolder)
{
    FolderPreparation done;
    // Holds the state as found: after a successful claim it still says Missing or Adoptable, not
    // Owned.
    done.dataFolder = InspectDataFolder(dataFolder, DefaultDataDir());
    bool usable = done.dataFolder == DataFolderState::Owned;
    if (done.dataFolder == DataFolderState::Missing || done.dataFolder == DataFolderState::Adoptable)
        usable = ClaimDataFolder(dataFolder);
    const QDir data(dataFolder);
    if (usable) {
        // Has to follow the claim, because cleaning demands the mark. The restriction is repeated
        // afterwards for a folder found Owned, which did not pass through ClaimDataFolder() in
        // this run.
        done.dataFolderCleaned = ClearDataFolder(dataFolder);
        // The data folder is private to the user; "pdf" is made inside it.
        MakePrivateFolder(dataFolder);
        data.mkpath(QStringLiteral("pdf"));
    } else {
        qWarning() << "the data folder is neither cleaned nor written to:" << dataFolder;
    }
    RemoveUpdateLeftovers(programFolder);
    const QString pictures = UserPictureDir(dataFolder, programFolder);
    // With data in "/d", pictures in "/d/image" count as inside and those in "/d2/image" do not.
    const bool picturesInData = QDir::cleanPath(pictures).startsWith(QDir::cleanPath(dataFolder) + QLatin1Char('/'));
    // A picture folder inside an unusable data folder is not made, and imageFolderReady stays
    // false even if it exists. One elsewhere is made whatever the data folder's state.
    if (usable || !picturesInData) {
        if (QFileInfo(pictures).isDir()) {
            done.imageFolderReady = true;
        } else if (QDir().mkpath(pictures)) {
            qCDebug(lcStore) << "Directory created successfully.";
            done.imageFolderReady = true;
        }
    }
    if (usable) {
        createEmptyFile(data.filePath(QStringLiteral("CompressPath.txt")));
        createEmptyFile(data.filePath(QStringLiteral("tempfile_0.ys")));
    }
    return done;
}

} // namespace varnix
