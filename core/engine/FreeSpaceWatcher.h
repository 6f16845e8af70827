#pragma once

#include "EngineCalls.h"

#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace varnix {

// Free bytes at or below this number are too few to go on packing or unpacking.
constexpr quint64 LowSpaceLimit = 5242879;

// Whether a measured amount of free bytes is too little (an unmeasurable volume, -1, counts as none).
bool FreeSpaceTooLow(qint64 freeBytes);

// Checks once, a second after a pack or unpack starts, that the target's volume has room left; when it has not, it
// stops the operation's engine call (the cancel byte of its record) and asks the main window to end the operation.
// The target may not exist yet: its nearest existing folder is measured.
// Created without a parent and moved onto a thread of its own; Run runs on that thread when it starts. Its timer
// is its child; the watcher ends with its thread.
class getDiskSize : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultDelayMs = 1000;

    using QObject::QObject;
    // The operation to stop. Set before the thread starts.
    void setStopHandle(std::shared_ptr<OperationStop> stop) { m_stop = std::move(stop); }
    // The delay before the one check (tests shorten it). Set before the thread starts.
    void setDelayMs(int delayMs) { m_delayMs = delayMs; }

    // `path`: the archive being written, or the output folder of an unpack.
    void Run(QString path);

signals:
    void requestWork();

private:
    void Check();

    QTimer* m_timer = nullptr;
    QString m_path;
    std::shared_ptr<OperationStop> m_stop;
    int m_delayMs = DefaultDelayMs;
};

} // namespace varnix
