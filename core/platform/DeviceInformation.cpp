/*
 * Takes one snapshot of the device facts as display text and joins it into the identifier's input.
 */
#include "DeviceInformation.h"

#include "DeviceFacts.h"

DeviceInformation DeviceInformation::Collect()
{
    const varnix::DeviceFacts& facts = varnix::DeviceFacts::instance();
    DeviceInformation info;
    info.userId = QStringLiteral("user");
    info.osType = facts.osType();
    info.mac = varnix::MacDashForm(facts.macAddress());
    info.processorId = facts.processorId();
    info.startTime = DateTimeText(facts.startTime());
    return info;
}

QByteArray DeviceInformation::IdentifierInput() const
{
    // The order and the text forms are part of the result: changing either changes the
    // identifier's input.
    return (userId + osType + mac + processorId + startTime).toUtf8();
}

QString DateTimeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss ddd"));
}
