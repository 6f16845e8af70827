#pragma once

#include "EngineRecord.h"

#include <QObject>

class QTimer;

namespace varnix {

// What one poll makes of the counters: nothing yet (the engine has not counted), a percentage, or done (100, and
// polling stops).
struct ProgressReading
{
    enum Kind { Silent, Value, Done };
    Kind kind = Silent;
    int value = 0;
};

// done < total: the whole percentage, truncated; done >= total: done when anything was counted, else silent.
// Never divides by a total of 0.
ProgressReading ReadProgress(quint64 total, quint64 done);

// Polls an engine record's counters every 100 ms and reports the percentage.
// Created without a parent and moved onto a thread of its own; Start runs on that thread when it starts. The
// poller holds the record until it has reported 100 or is destroyed, so the record is never read after release.
// Its timer lives on its thread; the poller ends with its thread.
class Progress : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 100;

    using QObject::QObject;
    void Start(varnix::EngineRecordPtr record);

signals:
    void sendProgressValue(int value);
    void Threadyichang();

private:
    void Poll();

    QTimer* m_timer = nullptr;
    EngineRecordPtr m_record;
};

} // namespace varnix
