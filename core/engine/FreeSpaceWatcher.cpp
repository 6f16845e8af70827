#include "FreeSpaceWatcher.h"

#include "core/platform/FreeSpace.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QTimer>

namespace varnix {

bool FreeSpaceTooLow(qint64 freeBytes)
{
    return freeBytes < 0 || static_cast<quint64>(freeBytes) <= LowSpaceLimit;
}

void getDiskSize::Run(QString path)
{
    m_path = std::move(path);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &getDiskSize::Check, Qt::DirectConnection);
    m_timer->start(m_delayMs);
}

void getDiskSize::Check()
{
    // One check per operation, whatever it finds.
    m_timer->stop();
    const FreeSpaceReading reading = FreeSpace::instance().measure(m_path);
    qint64 freeBytes = 0; // nothing measured counts as no room at all
    switch (reading.status) {
    case FreeSpaceReading::NoFolder:
        qCDebug(lcEngine) << "指定路径不存在";
        break;
    case FreeSpaceReading::NoStorage:
        qCDebug(lcEngine) << "无法获取顶层路径的空间信息";
        break;
    case FreeSpaceReading::Measured:
        freeBytes = reading.available;
        if (!reading.volume.isEmpty()) {
            qCDebug(lcEngine).noquote() << "顶层路径：" << reading.volume;
            qCDebug(lcEngine).noquote() << "顶层剩余空间：" << reading.available << "字节";
            qCDebug(lcEngine).noquote() << "顶层总空间：" << reading.total << "字节";
        }
        break;
    }
    qCDebug(lcEngine) << "size:" << freeBytes;
    if (!FreeSpaceTooLow(freeBytes))
        return;
    qCDebug(lcEngine) << "请求停止任务";
    if (m_stop)
        m_stop->requestStop(StopReason::LowSpace);
    emit requestWork();
}

} // namespace varnix
