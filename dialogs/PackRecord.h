#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The record of a pack or an unpack that the web service keeps ("server/secretLog/add"): its fields, the forms in
// which sizes, addresses and allowed users travel, and the permissions a pack takes at its start. Pure functions
// (FolderSize reads the disk); any thread.
namespace PackRecord {

// "0" a pack, "1" an unpack.
inline const QString PackType = QStringLiteral("0");
inline const QString UnpackType = QStringLiteral("1");

// The device rows as the person typed them, each trimmed, blank rows dropped.
QStringList CleanDeviceRows(const QStringList& rows);

// An address with every ":" replaced by "-".
QString DashMac(const QString& address);

// A size in bytes, as decimal text, in kilobytes as decimal text: divided by 1024 and truncated, where 0 counts
// as 1. A text that is not a number counts as 0 bytes.
QString KilobyteText(const QString& bytesText);

// The account number of an allowed-user row ("name(number)"): the text inside the last pair of brackets that ends
// the row, so a name holding "(" still gives the number. Empty when the row does not end in such a pair.
QString AccountNumberInRow(const QString& row);

// The user id of an allowed-user row: the id the row carries, else the id that `idMap` gives for its account
// number; -1 when neither is known.
int UserIdOfRow(const QString& row, const QVariant& carriedId, const QMap<QString, int>& idMap);

// What a pack records of its permissions, taken when the pack starts so that a later change of the dialogs cannot
// alter the record.
struct PackPermissions
{
    qint16 rule = 0;
    QString beginTime; // "yyyy-MM-dd HH:mm:ss", empty when the start is off
    QString endTime; // the same for the end
    QStringList devices; // allowed devices, cleaned
    QList<int> userIds; // allowed users
    QString cpuid; // the packing dialog's user-id field
    QString mac; // the packing dialog's MAC field
};

// Every field of one record.
struct Fields
{
    QString type; // PackType or UnpackType
    QString beginTime;
    QString endTime;
    QStringList macs; // pack only; sent only when not empty
    QList<int> userIds; // pack only; sent only when not empty
    QString permission; // the rule as decimal text for a pack, empty for an unpack
    QString fileName;
    QString fileSize; // in bytes, decimal text
    QString fileId;
    QString cpuid;
    QString mac;
    QString uniqueSign; // the device identifier, empty while unknown
    QString userIdRow; // the device information's user-id row; "user" while nobody logged in
};

// The record of a pack from what the worker reported and the permissions taken at its start.
Fields PackFields(const PackPermissions& permissions, const QString& fileName, const QString& fileSize,
                  const QString& fileId, const QString& uniqueSign, const QString& userIdRow);

// The body: "beginTime", "cpuid", "endTime", "fileId", "fileName", "fileSize" (kilobytes), "mac" (dash form),
// "macs" (dash form, only when not empty), "permission", "type", "uniqueSign", "userId" (only when the row does not
// read "user"), "userIds" (integers, only when not empty).
QJsonObject Body(const Fields& fields);

// The total size of the files below a folder, 64-bit; 0 when the folder does not exist. Hidden entries are not
// counted, and a link to a folder is not followed.
qint64 FolderSize(const QString& path);

} // namespace PackRecord
