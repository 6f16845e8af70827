#include "Progress.h"

#include "core/platform/Logging.h"
#include "core/platform/MessageSink.h"

#include <QDebug>
#include <QTimer>

#include <exception>

namespace varnix {

ProgressReading ReadProgress(quint64 total, quint64 done)
{
    ProgressReading reading;
    if (done < total) {
        reading.kind = ProgressReading::Value;
        reading.value = static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    } else if (done != 0) {
        reading.kind = ProgressReading::Done;
        reading.value = 100;
    }
    return reading;
}

void Progress::Start(EngineRecordPtr record)
{
    m_record = std::move(record);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &Progress::Poll, Qt::DirectConnection);
    m_timer->start(IntervalMs);
}

void Progress::Poll()
{
    if (!m_record)
        return;
    try {
        const ProgressReading reading = ReadProgress(m_record->totalBytes(), m_record->cumulativeBytes());
        switch (reading.kind) {
        case ProgressReading::Silent:
            break;
        case ProgressReading::Value:
            qCDebug(lcEngine) << "value:" << reading.value;
            emit sendProgressValue(reading.value);
            break;
        case ProgressReading::Done:
            m_timer->stop();
            m_record.reset();
            emit sendProgressValue(100);
            qCDebug(lcEngine) << "任务处理完成";
            break;
        }
    } catch (const std::exception& e) {
        const QString message = QString::fromLocal8Bit(e.what());
        qWarning() << "线程异常:" << message;
        PostWarningBox(message);
        emit Threadyichang();
    }
}

} // namespace varnix
