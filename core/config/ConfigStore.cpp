/*
 * Keeps single text values in an INI file and sends one key, the token, through the cipher.
 * write() enciphers it, makes sure the file exists and then calls writeRaw(); read() takes the raw
 * text from readRaw() and deciphers it, or passes clear text back to write() to have it replaced.
 * The object holds nothing but the path, so what a call finds depends on the file alone.
 */
#include "ConfigStore.h"

#include "StoreKey.h"

#include "core/engine/CryptoWorkers.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace varnix {

namespace {

    const QString kGroup = QStringLiteral("config");
    const QString kTokenKey = QStringLiteral("Token");

    // Random bytes in the cipher's framing: they pass the format check and fail authentication under every key.
    const QString kPlaceholder = QStringLiteral(
        "01dd342d228d880b8055245a9681312c5951c4c3d0ed930f173c4be0bcab374e72cc694915473cecc5bc44bbe4814ee45e9062d86827"
        "4dfbb12d3866300955701fed6ee62545465d2e583c");

    bool writeRaw(const QString& path, const QString& key, const QString& value)
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(kGroup);
        settings.setValue(key, value);
        settings.endGroup();
        // setValue() changes only the object in memory; sync() carries the change to the file, so
        // the status is asked for afterwards.
        settings.sync();
        return settings.status() == QSettings::NoError;
    }

    QString readRaw(const QString& path, const QString& key)
    {
        if (!QFileInfo::exists(path))
            return QString();
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(kGroup);
        const QString value = settings.value(key).toString();
        settings.endGroup();
        return value;
    }

} // namespace

ConfigStore::ConfigStore(QString path)
    : m_path(std::move(path))
{
}

QString ConfigStore::Placeholder()
{
    return kPlaceholder;
}
QString ConfigStore::FileName()
{
    return QStringLiteral("mycfg.cof");
}

bool ConfigStore::ensurePrivateFile() const
{
    // An existing file that cannot be restricted is still accepted as long as it is writable.
    if (QFileInfo::exists(m_path))
        return restrictToOwner(m_path) || QFileInfo(m_path).isWritable();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before commit(), so the empty file appears under its final name with these permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.commit();
}

bool ConfigStore::write(const QString& key, const QString& value) const
{
    qCDebug(lcStore) << "正在写入配置文件";
    QString stored = value;
    if (key == kTokenKey && !value.isEmpty()) {
        const QString storeKey = StoreKey();
        const EngineTextResult enciphered = storeKey.isEmpty() ? EngineTextResult {} : EncipherText(value, storeKey);
        if (enciphered.status == EngineCallStatus::Ok) {
            stored = enciphered.text;
        } else {
            qWarning() << "the login token cannot be enciphered; it is not remembered";
            // The write still goes ahead with the empty text, so an older token is overwritten,
            // and the call can return true although the new one was not kept.
            stored.clear();
        }
    }
    if (!ensurePrivateFile())
        return false;
    return writeRaw(m_path, key, stored);
}

QString ConfigStore::read(const QString& key) const
{
    const QString stored = readRaw(m_path, key);
    if (key != kTokenKey || stored.isEmpty())
        return stored;

    // This tests the form only: a text of fewer than 82 characters, for instance, counts as clear.
    if (!LooksEnciphered(stored)) {
        // A token written in the clear: used as it is, and kept enciphered from now on.
        write(key, stored);
        return stored;
    }
    const QString storeKey = StoreKey();
    const EngineTextResult plain = storeKey.isEmpty() ? EngineTextResult {} : DecipherText(stored, storeKey);
    if (plain.status != EngineCallStatus::Ok) {
        // The stored text stays in the file; only the caller gets an empty one.
        qWarning() << "the stored login token does not decipher; it is not used";
        return QString();
    }
    return plain.text;
}

ConfigStore::Creation ConfigStore::createIfMissing() const
{
    if (QFileInfo::exists(m_path))
        return Creation::Existed;
    if (!ensurePrivateFile())
        return Creation::Failed;
    // write() leaves these keys unchanged, so the placeholder is stored as it stands. The first
    // failure skips the remaining writes.
    const bool written = write(QStringLiteral("username"), kPlaceholder)
        && write(QStringLiteral("password"), kPlaceholder) && write(QStringLiteral("loginstate"), QStringLiteral("0"));
    return written ? Creation::Created : Creation::Failed;
}

} // namespace varnix
