#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The device fields the packing and unpacking dialogs and the query window show, taken once at start-up. Their
// join is what the device identifier is computed from. A plain value; any thread.
struct DeviceInformation
{
    QString userId; // "user" until a login fills it
    QString osType; // the platform's product type
    QString mac; // the first usable interface's address, "-" between the bytes; empty when there is none
    QString processorId; // "%08X%08X%08X%08X" of processor identification leaf 0
    QString startTime; // "yyyy.MM.dd hh:mm:ss ddd"

    // Gathers the fields from the platform (the DeviceFacts seam) with the user id "user".
    static DeviceInformation Collect();

    // The text the device identifier is computed from: user id, OS type, MAC, processor id and start time joined
    // without separators, as UTF-8.
    QByteArray IdentifierInput() const;
};

// The date and time as "yyyy.MM.dd hh:mm:ss ddd" (the last part the abbreviated day name).
QString DateTimeText(const QDateTime& when);
