#pragma once

// Real archives for the unpack tests, made by the engine beside the program through the pack worker, the way the
// program makes them.
#include "WorkerHarness.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/EngineLibrary.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QRandomGenerator>

namespace varnix::test {

// Why the real engine cannot serve a test, or empty when it can.
inline QString RealEngineMissing()
{
    const QString path = EngineLibraryFile();
    if (!QFile::exists(path))
        return QStringLiteral("the real engine is not built: no ") + path;
    QLibrary library(path);
    if (!library.load())
        return QStringLiteral("the real engine does not load: ") + library.errorString();
    return QString();
}

// Writes `size` bytes that do not compress (so a small volume size really gives several volumes).
inline bool WriteNoise(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return file.write(bytes) == size;
}

inline bool WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Packs `inputs` into `archive`; returns the file mark the pack reported, empty on failure.
inline QString MakeArchive(const QString& archive, const QVector<QString>& inputs, const QString& password,
                           qint16 rule = 0, quint32 volumeSize = 0)
{
    SignalLog log;
    const bool ran = RunWorker(
        new Compress, &Compress::CompressSuccess,
        [&](Compress* w) { w->Run(archive, rule, volumeSize, password, QStringLiteral("user"), inputs); },
        [&](Compress* w) {
            QObject::connect(w, &Compress::EndCompress, [&log](QString name, QString size, QString mark) {
                log.add(QStringLiteral("EndCompress"), {name, size, mark});
            });
        },
        60000);
    if (!ran)
        return QString();
    return log.args(QStringLiteral("EndCompress")).value(2).toString();
}

} // namespace varnix::test
