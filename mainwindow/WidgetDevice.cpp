// The main window's file watcher start, device information and device identifier.
#include "Widget.h"

#include "core/net/RequestPipeline.h"
#include "core/platform/AppPaths.h"
#include "core/platform/DeviceFacts.h"
#include "core/platform/ProcessControl.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonObject>

void Widget::StartWatchFile()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("watchFile/watchFile.exe");
#else
    const QString name = QStringLiteral("watchFile/watchFile");
#endif
    const QString program = varnix::AppPaths::instance().programFile(name);
    // The watcher keeps one instance per user itself; whether it starts is of no concern to the start-up.
    if (!varnix::ProcessControl::instance().startDetached(program, {}))
        qDebug() << "file watcher not started:" << program;
}

QString Widget::CurrentDateTimeString()
{
    return DateTimeText(QDateTime::currentDateTime());
}

QString Widget::GetMacAddress() const
{
    return varnix::DeviceFacts::instance().macAddress();
}

void Widget::CreateDeviceInformation()
{
    FillDeviceInformation();
    // The identifier is computed from the fields as the packing dialog shows them; ApplyDeviceId receives it.
    m_pipeline->ComputeHash(DeviceIdentifierInput(), varnix::PurposeDeviceId);
}

void Widget::ApplyDeviceId(const QString& value)
{
    QString identifier;
    ReadConfig(QStringLiteral("hashValue"), identifier);
    if (identifier.isEmpty()) {
        identifier = value;
        WriteConfig(QStringLiteral("hashValue"), identifier);
    }
    ShowDeviceIdentifier(identifier);
    AddMac(identifier);
    m_deviceId = identifier;
    m_deviceIdKnown.store(true, std::memory_order_release);
}

QString Widget::deviceId() const
{
    return m_deviceIdKnown.load(std::memory_order_acquire) ? m_deviceId : QString();
}

void Widget::AddMac(const QString& value)
{
    if (!m_networkOnline.load())
        return;
    QJsonObject body;
    body.insert(QStringLiteral("mac"), value);
    m_pipeline->SendAddMac(body);
}
