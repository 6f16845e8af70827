/*
 * Proposes free target names for unpacking and decides what a press of OK leads to.
 * CatalogProposal cleans the entry's name with SafeComponent, joins it to a folder and lets
 * CatalogRuleUntilFree step on until NameTaken finds nothing there. DecideOk works only on the
 * values it is handed and returns a decision for the caller to carry out.
 */
#include "UnpackTargets.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace varnix {

bool NameTaken(const QString& path)
{
    const QFileInfo info(path);
    // exists() is false for a dangling link, yet the link still occupies the name.
    return info.exists() || info.isSymLink();
}

QString AppendUntilFree(QString text)
{
    qCDebug(lcArchive) << "newvnxfilepath:" << text;
    while (NameTaken(text)) {
        qCDebug(lcArchive) << "newvnxfilepath22:" << text;
        text += QStringLiteral("(1)");
        qCDebug(lcArchive) << "newvnxfilepath11:" << text;
    }
    return text;
}

} // namespace varnix

namespace UnpackTargets {

QString WithoutSuffix(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // For /x/a.tar.vnx the result is /x/a.tar.
    if (dot < 0 || dot == path.size() - 1)
        return QString();
    return path.left(dot);
}

QString CatalogRuleStep(const QString& text)
{
    const QFileInfo info(text);
    const QString name = info.fileName();
    // Cutting at the first dot drops every suffix: a.tar.gz becomes a(1), and if that is taken
    // too, the next step gives a(1)(1).
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    return QDir::toNativeSeparators(info.absolutePath() + QDir::separator() + stem + QStringLiteral("(1)"));
}

QString CatalogRuleUntilFree(QString text)
{
    while (varnix::NameTaken(text))
        text = CatalogRuleStep(text);
    return text;
}

QString SafeComponent(const QString& entryName)
{
    if (entryName.isEmpty() || entryName == QLatin1String(".") || entryName == QLatin1String(".."))
        return QStringLiteral("_");
    QString name = entryName;
    for (QChar& c : name) {
        // Both slashes are replaced on every platform, so an entry named a/b or a\b becomes a_b
        // and adds no folder level.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('_');
    }
    return name;
}

QString ExistingAncestorDir(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QString level = QDir::cleanPath(path);
    // isDir() is false for a file as well, so the path of an existing file leads to the folder
    // that holds it.
    while (!QFileInfo(level).isDir()) {
        const QString parent = QFileInfo(level).path();
        // A level that is its own parent cannot be climbed further; without this exit the loop
        // would not end.
        if (parent == level)
            return QString();
        level = parent;
        // A root reached by going up is never the answer, even when it exists.
        if (QDir(level).isRoot())
            return QString();
    }
    return level;
}

QString CatalogProposal(const QString& archiveFolder, const QString& entryName)
{
    const QString folder = archiveFolder.isEmpty() ? QDir::homePath() : archiveFolder;
    QString first = folder;
    // The slash is added only when missing, so a root folder does not yield a doubled one.
    if (!first.endsWith(QLatin1Char('/')))
        first += QLatin1Char('/');
    first += SafeComponent(entryName);
    qCDebug(lcArchive) << "parentPath:" << folder;
    qCDebug(lcArchive) << "fileName:" << entryName;
    qCDebug(lcArchive) << "newPath:" << first;
    return CatalogRuleUntilFree(first);
}

QString TreeRequestProposal(const QString& entryName)
{
    return QDir::homePath() + QLatin1Char('/') + SafeComponent(entryName);
}

QStringList RefillEntries(const QString& folder)
{
    QStringList entries;
    QString prefix = folder;
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::NoSort);
    for (const QString& name : names) {
        qCDebug(lcArchive) << name;
        entries.append(prefix + name);
    }
    return entries;
}

bool PasswordLengthRefused(const QString& password)
{
    const int length = password.size();
    // Length 0 passes, as do 6 and 12; 5 and 13 are refused.
    return length > 0 && (length < 6 || length > 12);
}

namespace {

    OkDecision Refuse(OkOutcome outcome, varnix::Box box)
    {
        OkDecision decision;
        decision.outcome = outcome;
        decision.box = box;
        decision.title = varnix::BoxTitle(box);
        decision.text = varnix::BoxText(box);
        return decision;
    }

} // namespace

OkDecision DecideOk(const OkInputs& inputs)
{
    // This check comes first, so a bad password unticks the delete box even when the target is
    // empty too.
    if (PasswordLengthRefused(inputs.password)) {
        OkDecision decision = Refuse(OkOutcome::PasswordLength, varnix::Box::UnpackPasswordLength);
        decision.uncheckDelete = true;
        return decision;
    }
    if (inputs.target.isEmpty())
        return Refuse(OkOutcome::EmptyTarget, varnix::Box::EnterValidPath);
    if (inputs.targetIsFolder)
        return Refuse(OkOutcome::TargetExists, varnix::Box::UnpackTargetExists);
    // The decision starts out as Ignored with no title or text, which is what a busy return hands
    // back.
    OkDecision decision;
    bool idle = false;
    if (inputs.isbatwork == 0)
        idle = inputs.statusBarIdle;
    else if (inputs.isbatwork == 1)
        idle = inputs.progressWindowIdle;
    // A bar at 100 is not enough: an operation that is still running blocks the start as well.
    if (!idle || inputs.operationRunning)
        return decision;
    decision.outcome = OkOutcome::Start;
    decision.showStatusBar = inputs.isbatwork == 0;
    return decision;
}

} // namespace UnpackTargets
