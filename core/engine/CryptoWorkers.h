#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace varnix {

// The engine's seeded hash and string cipher, synchronously (for the configuration store and the workers below).
// Any thread; each call loads the engine, uses buffers of its own and keeps nothing.
enum class EngineCallStatus { Ok, EngineMissing, Failed };

struct EngineTextResult
{
    EngineCallStatus status = EngineCallStatus::Failed;
    QString text;
};

// Largest output the cipher may ask for.
constexpr int CipherOutputCapacity = 20971520;

// The request hash's seed: the C runtime generator's first number after seeding with the current time in seconds,
// modulo 255 (0 to 254). Two seeds drawn within one second are equal.
quint8 DrawHashSeed();

// The 32 lower-case hexadecimal digits of the engine's 16-byte digest of `data` under `seed`.
EngineTextResult ComputeEngineHash(const QByteArray& data, quint8 seed);

// Enciphers the UTF-8 bytes of `plain` under `key` (its UTF-8 bytes); the result is lower-case hexadecimal.
EngineTextResult EncipherText(const QString& plain, const QString& key);

// Deciphers a hexadecimal ciphertext under `key`; the result is the plain text up to its first zero byte. A text
// that was never enciphered under this key fails.
EngineTextResult DecipherText(const QString& hexCipher, const QString& key);

// The bytes of a hexadecimal text, read two characters at a time (one at the end of an odd-length text); a pair
// that is not hexadecimal adds no byte, and the pairs after it still do.
QByteArray HexPairsToBytes(const QString& text);

// Workers of the request hash and the string cipher.
// Each is created without a parent, moved onto a thread of its own and run once from that thread's start; the
// signals are meant for direct connections. None shows a box. The result signal comes only when the engine ran;
// the End signal comes last on every path, the missing engine included, so the caller can always end the thread.

class HashCompute : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void Run(QByteArray data);

signals:
    void sendHashValue(QString hashvalue);
    void EndHash(); // last, always
};

class Encryption : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The key to encipher under; without one, the deployment's string-cipher key. Call before the thread starts.
    void setKey(const QString& key) { m_key = key; }
    void Run(QString text);

signals:
    void sendEncryptionString(QString cipherText);
    void jiamiFailed();
    void EndEncryption(); // last, always

private:
    QString m_key;
};

class decryption : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The key to decipher under; without one, the deployment's string-cipher key. Call before the thread starts.
    void setKey(const QString& key) { m_key = key; }
    void Run(QString text);

signals:
    void sendDecryptionString(QString plainText);
    void jiemiFailed();
    void EndDecryption(); // last, always

private:
    QString m_key;
};

} // namespace varnix
