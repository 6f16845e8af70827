/*
 * Hands out the key for stored values, reading it from a file or making that file when no valid
 * key is found. StoreKey() runs the whole sequence under one mutex and remembers the result
 * together with its path, so later calls for the same path skip the disk. LooksEnciphered() stands
 * apart: it needs no key and judges a text by its form.
 */
#include "StoreKey.h"

#include "core/platform/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace varnix {

namespace {

    // Stored as hexadecimal text, so 32 bytes become the 64 digits isKeyText() asks for.
    constexpr int kKeyBytes = 32;
    // The string cipher's output: a version byte (1), a 24-byte nonce, the ciphertext and a 16-byte tag.
    constexpr int kCipherFramingBytes = 1 + 24 + 16;
    const char* const kCipherVersionHex = "01";

    QMutex& keyMutex()
    {
        static QMutex mutex;
        return mutex;
    }

    // The path is kept with the key so that a changed configuration folder leads to a fresh read.
    struct CachedKey
    {
        QString path;
        QString key;
    };

    // Hold keyMutex() for as long as the returned reference is used.
    CachedKey& cache()
    {
        static CachedKey cached;
        return cached;
    }

    bool isKeyText(const QString& text)
    {
        static const QRegularExpression form(QStringLiteral("^[0-9a-f]{%1}$").arg(kKeyBytes * 2));
        return form.match(text).hasMatch();
    }

    QString readKeyFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // The limit of 128 bytes leaves room for the 64 digits and the newline, which trimmed()
        // drops, without loading an oversized file.
        const QString text = QString::fromLatin1(file.read(kKeyBytes * 4)).trimmed();
        return isKeyText(text) ? text : QString();
    }

    QString makeKeyFile(const QString& path)
    {
        QByteArray raw(kKeyBytes, '\0');
        // Filled as eight 32-bit words, so kKeyBytes must stay a multiple of four.
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                             reinterpret_cast<quint32*>(raw.data() + raw.size()));
        const QString key = QString::fromLatin1(raw.toHex());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // The temporary file is restricted before the key is written into it.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(key.toLatin1());
        file.write("\n");
        // Failed writes also surface here: commit() then returns false and leaves an existing file
        // in place.
        if (!file.commit())
            return QString();
        return key;
    }

} // namespace

QString StoreKeyPath()
{
    return QDir(AppPaths::instance().configDir()).filePath(QStringLiteral("store.key"));
}

QString StoreKey()
{
    const QString path = StoreKeyPath();
    // Held until the key is cached, so two threads on a first start cannot make two different
    // keys.
    QMutexLocker lock(&keyMutex());
    CachedKey& cached = cache();
    if (cached.path == path && !cached.key.isEmpty())
        return cached.key;

    QString key = readKeyFile(path);
    if (key.isEmpty()) {
        // A missing file is normal on a first start and gives no warning. Replacing a damaged key
        // means that values enciphered under the old one no longer decipher.
        if (QFile::exists(path))
            qWarning() << "store key unreadable or damaged, a new one is made";
        if (!AppPaths::instance().ensureConfigDir()) {
            qWarning() << "configuration folder cannot be created:" << AppPaths::instance().configDir();
            return QString();
        }
        key = makeKeyFile(path);
        if (key.isEmpty()) {
            qWarning() << "store key cannot be written:" << path;
            // Nothing is cached on failure, so the next call tries again.
            return QString();
        }
    }
    restrictToOwner(path);
    cached.path = path;
    cached.key = key;
    return key;
}

void ForgetStoreKeyForTests()
{
    QMutexLocker lock(&keyMutex());
    // The key file stays, so the next StoreKey() reads it again.
    cache() = CachedKey();
}

bool LooksEnciphered(const QString& value)
{
    // The framing alone takes 41 bytes, or 82 digits, and whole bytes need an even count.
    if (value.size() < kCipherFramingBytes * 2 || value.size() % 2 != 0)
        return false;
    if (!value.startsWith(QLatin1String(kCipherVersionHex)))
        return false;
    for (const QChar c : value) {
        const ushort u = c.unicode();
        // Upper-case digits are refused, so "AB" in an otherwise fitting text makes it count as
        // clear.
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

} // namespace varnix
