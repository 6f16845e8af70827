/*
 * Builds the JSON body of one record in two steps: PackFields joins the permissions taken at the
 * start with what was reported for the finished archive, and Body turns that into JSON. Fields
 * holds sizes in bytes and addresses as they were given; the conversions to kilobytes and dashes
 * happen in Body. The remaining functions prepare single values: rows of the device and user
 * lists, and the size of a folder. Nothing is kept between calls.
 */
#include "PackRecord.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QVariant>

namespace PackRecord {

QStringList CleanDeviceRows(const QStringList& rows)
{
    QStringList clean;
    for (const QString& row : rows) {
        const QString trimmed = row.trimmed();
        if (!trimmed.isEmpty())
            clean << trimmed;
    }
    return clean;
}

QString DashMac(const QString& address)
{
    QString dashed = address;
    // QString::replace changes the string it is called on, hence the copy. An address already in
    // dash form comes back unchanged.
    return dashed.replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString KilobyteText(const QString& bytesText)
{
    bool ok = false;
    const qint64 bytes = bytesText.trimmed().toLongLong(&ok);
    // Unreadable, overflowing and negative texts all become 0 here and then "1" below. "1023"
    // gives 0 and so "1", "2048" gives "2".
    const qint64 kilobytes = ok && bytes > 0 ? bytes / 1024 : 0;
    return QString::number(kilobytes == 0 ? 1 : kilobytes);
}

QString AccountNumberInRow(const QString& row)
{
    if (!row.endsWith(QLatin1Char(')')))
        return QString();
    const int open = row.lastIndexOf(QLatin1Char('('));
    if (open < 0)
        return QString();
    // The 2 takes off both brackets. For "ann(x)(42)" the size is 10 and open is 6, so two
    // characters from position 7 are taken: "42".
    return row.mid(open + 1, row.size() - open - 2);
}

int UserIdOfRow(const QString& row, const QVariant& carriedId, const QMap<QString, int>& idMap)
{
    bool ok = false;
    const int carried = carriedId.toInt(&ok);
    // A carried id wins over the map whatever its value, 0 included. Only a missing or non-numeric
    // one falls through to the number in the row's text.
    if (carriedId.isValid() && ok)
        return carried;
    const QString number = AccountNumberInRow(row);
    if (!number.isEmpty() && idMap.contains(number))
        return idMap.value(number);
    return -1;
}

Fields PackFields(const PackPermissions& permissions, const QString& fileName, const QString& fileSize,
                  const QString& fileId, const QString& uniqueSign, const QString& userIdRow)
{
    Fields fields;
    fields.type = PackType;
    fields.beginTime = permissions.beginTime;
    fields.endTime = permissions.endTime;
    fields.macs = permissions.devices;
    fields.userIds = permissions.userIds;
    fields.permission = QString::number(permissions.rule);
    fields.fileName = fileName;
    fields.fileSize = fileSize;
    fields.fileId = fileId;
    fields.cpuid = permissions.cpuid;
    fields.mac = permissions.mac;
    fields.uniqueSign = uniqueSign;
    fields.userIdRow = userIdRow;
    return fields;
}

QJsonObject Body(const Fields& fields)
{
    QJsonObject body;
    body.insert(QStringLiteral("fileName"), fields.fileName);
    body.insert(QStringLiteral("fileSize"), KilobyteText(fields.fileSize));
    body.insert(QStringLiteral("cpuid"), fields.cpuid);
    body.insert(QStringLiteral("type"), fields.type);
    body.insert(QStringLiteral("fileId"), fields.fileId);
    body.insert(QStringLiteral("mac"), DashMac(fields.mac));
    body.insert(QStringLiteral("beginTime"), fields.beginTime);
    body.insert(QStringLiteral("endTime"), fields.endTime);
    body.insert(QStringLiteral("uniqueSign"), fields.uniqueSign);
    // Just the exact text "user" leaves the key out; an empty row is still sent as an empty
    // "userId".
    if (fields.userIdRow != QLatin1String("user"))
        body.insert(QStringLiteral("userId"), fields.userIdRow);
    // The two lists leave out their key when empty, while the plain text fields above are inserted
    // even when they are empty.
    if (!fields.macs.isEmpty()) {
        QJsonArray macs;
        for (const QString& device : fields.macs)
            macs.append(DashMac(device));
        body.insert(QStringLiteral("macs"), macs);
    }
    if (!fields.userIds.isEmpty()) {
        QJsonArray ids;
        for (int id : fields.userIds)
            ids.append(id);
        body.insert(QStringLiteral("userIds"), ids);
    }
    body.insert(QStringLiteral("permission"), fields.permission);
    return body;
}

qint64 FolderSize(const QString& path)
{
    const QDir folder(path);
    // An empty path has to be caught on its own: QDir takes it as the working folder, which exists
    // and would be counted.
    if (path.isEmpty() || !folder.exists()) {
        qCDebug(lcArchive) << "Folder does not exist.";
        return 0;
    }
    qint64 total = 0;
    const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // A link to a folder could lead back up the tree.
            if (!entry.isSymLink())
                total += FolderSize(entry.filePath());
        } else {
            // A link to a file counts with the size of the file it points to.
            total += entry.size();
        }
    }
    return total;
}

} // namespace PackRecord
