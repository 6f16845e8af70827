#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Which files of a folder belong to an unpacked archive. Pure functions (Candidates lists the folder); any thread.
namespace SiblingVolumes {

// Whether a file mark can tell archives apart: 64 hexadecimal digits, not all of them zero.
bool UsableMark(const QString& mark);

// Whether a file whose rule read gave `mark` belongs to the archive whose mark is `reference`: the same usable mark,
// compared as text.
bool Belongs(const QString& reference, const QString& mark);

// The files that may belong to the archive: the archive itself, and, when its name has a suffix, every other file
// of its folder whose name has the same suffix after its last ".", exactly. Only regular files: never a folder, a
// link or a device. The archive comes first, the others in the folder's order.
QStringList Candidates(const QString& archivePath);

} // namespace SiblingVolumes

// Deletes an unpacked archive and its sibling volumes: every candidate file is given to the engine's rule reader,
// a few at a time, and only those whose file mark equals the archive's are removed. A candidate the engine cannot
// read gets the engine's box and stays; a file that cannot be removed gets the box "<path>删除失败" and the others
// go on.
// Created on the GUI thread, where its deletions, boxes and `finished` run; each check runs on a thread of its own.
// It deletes itself after `finished`. The reference mark and the password are copies taken at its start, so a
// later unpack changes nothing here.
class SiblingDeletion : public QObject
{
    Q_OBJECT
public:
    // Rule reads running at the same time.
    static constexpr int ChecksAtOnce = 3;

    SiblingDeletion(const QString& archivePath, const QString& referenceMark, const QString& password,
                    QObject* parent = nullptr);

    // Lists the candidates and starts the first checks. With an unusable mark, or no candidate left, nothing is
    // checked or deleted and `finished` comes at once (queued).
    void start();

signals:
    // Every check has ended and every deletion it asked for has run; `deleted` the files removed, `failed` those
    // that could not be.
    void finished(QStringList deleted, QStringList failed);

private:
    void StartChecks();
    void OnSiblingRule(const QString& path, const QString& mark);
    void DeleteSiblingFile(const QString& path);
    void OnCheckEnded();
    void FinishWhenDone();

    QString m_archivePath;
    QString m_reference;
    QString m_password;
    QStringList m_waiting; // candidates not checked yet
    int m_running = 0; // checks started and not ended
    int m_boxesOpen = 0; // removal boxes being shown
    bool m_finished = false;
    QStringList m_deleted;
    QStringList m_failed;
};
