#include "FreeSpaceWatcher.h"

#include "core/platform/FreeSpace.h"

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
    const qint64 freeBytes = FreeSpace::instance().freeBytes(m_path);
    qDebug() << "size:" << freeBytes;
    if (!FreeSpaceTooLow(freeBytes))
        return;
    qDebug() << "请求停止任务";
    if (m_stop)
        m_stop->requestStop(StopReason::LowSpace);
    emit requestWork();
}

} // namespace varnix
