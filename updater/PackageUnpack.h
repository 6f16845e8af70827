#pragma once

#include <QObject>
#include <QString>
#include <QVector>

namespace varnixup {

// Unpacks the downloaded package with the archive engine into a folder, through the program's own unpack worker
// (engine by absolute path, the per-call record, the operation's warning boxes; the password is never logged).
// Created without parent, moved onto a thread of its own; signals are meant for direct connections: exactly one of
// decPackSuccess and decPackFailed, then endDecPack. The engine library stays loaded afterwards.
class decPack : public QObject
{
    Q_OBJECT
public:
    void UnpackPackage(QString archivePath, QString outputFolder, QString password, QVector<int> ids);

signals:
    void endDecPack();
    void decPackSuccess();
    void decPackFailed();
};

} // namespace varnixup
