/*
 * Works out what a pack would do before anything is written: its rule, volume size, archive path,
 * permitted sources and the answer to OK. A typed name becomes a full path in ArchivePathFor, and
 * that path is what the folder, length and existence checks are about. Their results reach
 * DecideOk as plain numbers and flags in OkInputs, so the caller must gather them first. DecideOk
 * then returns either a refusal with its box text, a start, or the default decision that does
 * nothing.
 */
#include "PackRules.h"

#include "core/engine/EngineRecord.h"
#include "core/platform/AppPaths.h"
#include "dialogs/TimeWindow.h"
#include "dialogs/UnpackTargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <unistd.h>
#endif

namespace PackRules {

qint16 DeriveRule(const Permissions& permissions)
{
    // One restriction is enough and outranks view only: a single allowed device with viewOnly set
    // gives 1001, not 1002.
    if (permissions.userCount > 0 || permissions.endEnabled || permissions.startEnabled || permissions.deviceCount > 0)
        return RuleRestricted;
    if (permissions.viewOnly)
        return RuleViewOnly;
    return RuleNone;
}

quint32 VolumeSizeBytes(const QString& boxText)
{
    if (boxText == QLatin1String("750M"))
        return 750u * 1048576u;
    if (boxText == QLatin1String("1G"))
        return 1073741824u;
    if (boxText == QLatin1String("2G"))
        return 2147483648u;
    // The sizes are unsigned because 2 GiB and more do not fit a signed 32-bit int. 3 GiB still
    // fits quint32, whose range ends just below 4 GiB.
    return 3221225472u;
}

QString ArchiveNameFor(const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    // Only the last suffix goes: "/a/b.tar.gz" becomes "/a/b.tar.vnx". A folder keeps its dots, so
    // "/a/v1.2" becomes "/a/v1.2.vnx".
    if (info.isFile()) {
        // A name whose only "." opens it (".profile") has no suffix to drop: it would leave a nameless ".vnx".
        if (!info.suffix().isEmpty() && !info.completeBaseName().isEmpty())
            return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".vnx");
        return sourcePath + QStringLiteral(".vnx");
    }
    return sourcePath + QStringLiteral(".vnx");
}

QString WithCopyMark(const QString& name)
{
    QString marked = name;
    const int dot = marked.lastIndexOf(QLatin1Char('.'));
    // A name without a "." after its first character (never proposed, but typed names reach here too) gets the mark
    // at its end, so every step changes the name.
    if (dot <= 0)
        return marked + QStringLiteral("(1)");
    // "a.vnx" becomes "a(1).vnx", and marking that again gives "a(1)(1).vnx"; the number does not
    // count up.
    return marked.insert(dot, QStringLiteral("(1)"));
}

QString FreeArchiveName(const QString& name)
{
    QString free = name;
    // Each round lengthens the name, so no name is tried twice. The result is free only at the
    // moment of the check; DecideOk still refuses a target that exists when OK is pressed.
    while (varnix::NameTaken(free))
        free = WithCopyMark(free);
    return free;
}

QString ArchivePathFor(const QString& typedName, const QString& proposedFolder)
{
    // An empty name stays empty; joined to the folder it would turn into the folder's own path.
    if (typedName.isEmpty() || !QDir::isRelativePath(typedName))
        return typedName;
    const QString folder = proposedFolder.isEmpty() ? QDir::homePath() : proposedFolder;
    // Cleaning resolves "..": "../x.vnx" typed with the folder "/home/u/docs" gives
    // "/home/u/x.vnx".
    return QDir::cleanPath(QDir(folder).absoluteFilePath(typedName));
}

QString MissingTargetFolder(const QString& archivePath)
{
    if (archivePath.isEmpty())
        return QString();
    const QString folder = QFileInfo(archivePath).absolutePath();
    // A file standing where the folder should be also counts as missing, since isDir is false for
    // it.
    return QFileInfo(folder).isDir() ? QString() : folder;
}

int NameLimitBytes(const QString& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return 255;
#else
    // The nearest folder that exists answers for the file system the archive would be written to.
    QFileInfo existing(folder.isEmpty() ? QDir::homePath() : folder);
    // Climbs one level per round: for "/mnt/usb/new/deep" with only "/mnt/usb" present it takes
    // two steps. The root test and the comparison of a path with its own parent end the loop when
    // no folder is found on the way.
    while (!existing.isDir() && !existing.isRoot() && existing.absolutePath() != existing.absoluteFilePath())
        existing = QFileInfo(existing.absolutePath());
    errno = 0;
    const long limit = ::pathconf(QFile::encodeName(existing.absoluteFilePath()).constData(), _PC_NAME_MAX);
    // pathconf returns -1 on failure and also when there is no fixed limit; both end at 255. The
    // upper bound keeps the value well inside int.
    return limit > 0 && limit < 65536 ? int(limit) : 255;
#endif
}

int PathLimitBytes()
{
    return varnix::PathBufferSize - 1;
}

int NameBytes(const QString& text)
{
    // Limits are in bytes, not characters: a name of 100 Chinese characters takes 300 bytes and
    // exceeds a limit of 255.
    return text.toUtf8().size();
}

namespace {

    // Gives paths one spelling so that they can be compared as text: absolute, without "..", and
    // with links resolved. canonicalFilePath is empty for a path that does not exist, and then the
    // cleaned form is used. Both the protected folders and the sources pass through here, so a
    // link to the home folder is recognised as the home folder.
    QString Normalized(const QString& path)
    {
        if (path.isEmpty())
            return QString();
        QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        const QString canonical = QFileInfo(clean).canonicalFilePath();
        return canonical.isEmpty() ? clean : canonical;
    }

} // namespace

QStringList ProtectedFolders()
{
    QStringList folders;
    folders << QDir::rootPath() << QDir::homePath();
    const varnix::AppPaths& paths = varnix::AppPaths::instance();
    folders << paths.dataDir() << paths.programDir();
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        folders << volume.rootPath();
    QStringList normalized;
    for (const QString& folder : folders) {
        const QString clean = Normalized(folder);
        // The home, data and program folders or a volume's root may coincide, so repeats are
        // dropped after normalizing.
        if (!clean.isEmpty() && !normalized.contains(clean))
            normalized << clean;
    }
    return normalized;
}

bool IsPackableSource(const QString& path, const QStringList& protectedFolders)
{
    // A relative path would be resolved against the working folder and could name something quite
    // different from what was chosen.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    const QString clean = Normalized(path);
    if (QDir(clean).isRoot())
        return false;
    // The match is exact, so a folder inside the home folder stays packable. The list must hold
    // normalized paths, as ProtectedFolders returns them, or equal folders would not match.
    return !protectedFolders.contains(clean);
}

QVector<QString> PackableSources(const QVector<QString>& paths, const QStringList& protectedFolders)
{
    QVector<QString> packable;
    for (const QString& path : paths) {
        // The path is kept in its original spelling; the normalized form serves only the test.
        if (IsPackableSource(path, protectedFolders))
            packable.append(path);
    }
    return packable;
}

bool PasswordLengthRefused(const QString& password)
{
    // Counts code points, so a character outside the basic plane counts once, where
    // QString::size() would say two. An empty password passes, as do 6 to 12 characters.
    const int characters = password.toUcs4().size();
    return (characters >= 1 && characters <= 5) || characters >= 13;
}

namespace {

    // A name too long: how long it is, how long it may be, and about how many Chinese characters that makes.
    QStringList NameTooLongParts(int bytes, int limit)
    {
        // A common Chinese character takes three bytes in UTF-8, so a limit of 255 is reported as
        // about 85 characters.
        return {QString::number(bytes), QString::number(limit), QString::number(limit / 3)};
    }

    // Every refusal of DecideOk is built here, so each one carries a box and brings the dialog
    // back.
    OkDecision Refuse(OkOutcome outcome, varnix::Box box, const QStringList& parts = {})
    {
        OkDecision decision;
        decision.outcome = outcome;
        decision.box = box;
        decision.parts = parts;
        decision.title = varnix::BoxTitle(box);
        decision.text = varnix::BoxText(box, parts);
        decision.showDialogAgain = true;
        return decision;
    }

} // namespace

OkDecision DecideOk(const OkInputs& inputs)
{
    // The first failing check decides which box appears, so the order of these tests is visible to
    // the user.
    if (inputs.password != inputs.repeat)
        return Refuse(OkOutcome::PasswordMismatch, varnix::Box::PasswordsDiffer);
    if (PasswordLengthRefused(inputs.password))
        return Refuse(OkOutcome::PasswordLength, varnix::Box::PackPasswordLength);
    // The result is either empty or holds the box that fits the problem, which is passed on as it
    // is.
    if (const auto order
        = TimeWindow::OrderProblemBox(inputs.startEnabled, inputs.endEnabled, inputs.start, inputs.end))
        return Refuse(OkOutcome::EndBeforeStart, *order);
    // Neither the file system nor the engine would take the name; the engine's error number would not say why.
    if (inputs.archiveNameBytes > inputs.archiveNameLimit)
        return Refuse(OkOutcome::NameTooLong, varnix::Box::ArchiveNameTooLong,
                      NameTooLongParts(inputs.archiveNameBytes, inputs.archiveNameLimit));
    if (inputs.archivePathBytes > inputs.archivePathLimit)
        return Refuse(OkOutcome::PathTooLong, varnix::Box::ArchivePathTooLong,
                      {QString::number(inputs.archivePathBytes), QString::number(inputs.archivePathLimit)});
    if (inputs.targetExists)
        return Refuse(OkOutcome::TargetExists, varnix::Box::ArchiveExists);
    // The engine could not write there; its error number would not say why.
    if (!inputs.missingTargetFolder.isEmpty())
        return Refuse(OkOutcome::TargetFolderMissing, varnix::Box::TargetFolderMissing, {inputs.missingTargetFolder});

    OkDecision start;
    // Selection and mode choose the start. Mode 0 takes the selection if there is one, else the
    // chooser's paths; mode 1 without a selection also reports StartSelection, but leaves the
    // status bar off. Any other combination is ignored.
    if (inputs.hasSelection && inputs.isbatwork == 0) {
        // A busy bar yields the default decision: Ignored, with no box and no return of the
        // dialog.
        if (!inputs.statusBarIdle)
            return OkDecision {};
        start.outcome = OkOutcome::StartSelection;
        start.showStatusBar = true;
    } else if (!inputs.hasSelection && inputs.isbatwork == 0) {
        if (!inputs.statusBarIdle)
            return OkDecision {};
        start.outcome = OkOutcome::StartPaths;
        start.showStatusBar = true;
    } else if (!inputs.hasSelection && inputs.isbatwork == 1) {
        if (!inputs.progressWindowIdle)
            return OkDecision {};
        start.outcome = OkOutcome::StartSelection;
    } else {
        return OkDecision {};
    }
    // Stands after the busy tests, so an OK during a running operation is ignored rather than
    // answered with a box.
    if (inputs.packableSources == 0)
        return Refuse(OkOutcome::NoPackableSource, varnix::Box::SelectValidFile);
    return start;
}

} // namespace PackRules
