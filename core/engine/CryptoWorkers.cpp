/*
 * Runs the engine's string cipher and its seeded 16-byte hash, and wraps them in one-shot workers.
 * Each call resolves its export first, holds an EngineCallScope while the engine runs, and hands
 * back a status with the text. Plain text enters the cipher as UTF-8 and comes out as hex, which
 * HexPairsToBytes turns back into bytes before deciphering. The two cipher workers turn the status
 * into signals: a result on Ok, a failure signal on Failed, and neither when the engine is
 * missing; the End signal follows in each case.
 */
#include "CryptoWorkers.h"

#include "EngineCalls.h"
#include "EngineLibrary.h"
#include "EngineText.h"

#include "core/platform/DeploymentSettings.h"
#include "core/platform/Logging.h"

#include <QDebug>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace varnix {

namespace {

    constexpr int kDigestBytes = 16;
    constexpr int kBlockBytes = 64;
    // Room for the cipher's framing (version byte, nonce, tag) beside the input; a larger need is asked for again.
    constexpr int kCipherSlack = 4096;

    // Applied by the workers only. EncipherText and DecipherText hand an empty key to the cipher
    // as it is, so direct callers must choose their own key.
    QString keyOrDefault(const QString& key)
    {
        return key.isEmpty() ? DeploymentSettings::current().cipherKey : key;
    }

    // One call of the string cipher. The output buffer starts at the input's size plus the framing; when the engine
    // reports that it needs more (up to the cipher's capacity), the call is made once more with that size.
    EngineCallStatus runCipher(const QByteArray& block, const QByteArray& key, const QByteArray& input, int mode,
                               QByteArray* output)
    {
        // Resolved before any buffer is allocated. A missing engine gets its own status, so the
        // workers do not report it as a cipher failure.
        Varnix_VNXSE_t cipher = nullptr;
        if (ResolveEngineExport("Varnix_VNXSE", &cipher) != EngineLoad::Loaded)
            return EngineCallStatus::EngineMissing;

        // An input of 100 bytes starts with room for 4196. Inputs above 20967424 bytes are held to
        // CipherOutputCapacity, since the sum would pass it.
        quint32 capacity = static_cast<quint32>(qMin(input.size() + kCipherSlack, CipherOutputCapacity));
        for (int attempt = 0; attempt < 2; ++attempt) {
            QByteArray buffer(static_cast<int>(capacity), '\0');
            // Carries the buffer's size in and the engine's size out, so it is set afresh for each
            // attempt.
            quint32 length = capacity;
            int result;
            {
                // The inner block ends the in-flight mark as soon as the engine returns. No record
                // is given, so cancelAll() cannot stop this call, but whenIdle() still waits for
                // it.
                EngineCallScope inFlight;
                result = cipher(reinterpret_cast<const uint8_t*>(block.constData()), block.size(),
                                reinterpret_cast<const uint8_t*>(key.constData()), key.size(),
                                reinterpret_cast<const uint8_t*>(input.constData()), input.size(),
                                reinterpret_cast<uint8_t*>(buffer.data()), &length, mode);
            }
            if (result == 0) {
                // The output's size is not logged: it gives away the length of a password or token.
                *output = buffer.left(static_cast<int>(qMin(length, capacity)));
                return EngineCallStatus::Ok;
            }
            // Only the first attempt may grow the buffer, and only when the reported size tells of
            // a lack of room. With a capacity of 4196, a reported 5000 is tried again with 5000; a
            // reported 4196 or less, or more than CipherOutputCapacity, ends as Failed.
            if (attempt == 0 && length > capacity && length <= static_cast<quint32>(CipherOutputCapacity)) {
                capacity = length;
                continue;
            }
            break;
        }
        return EngineCallStatus::Failed;
    }

} // namespace

quint8 DrawHashSeed()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const quint8 seed = static_cast<quint8>(std::rand() % 255);
    qCDebug(lcEngine) << "哈希随机数:" << seed;
    return seed;
}

EngineTextResult ComputeEngineHash(const QByteArray& data, quint8 seed)
{
    EngineTextResult result;
    Varnix_VNXHA_t hash = nullptr;
    if (ResolveEngineExport("Varnix_VNXHA", &hash) != EngineLoad::Loaded) {
        result.status = EngineCallStatus::EngineMissing;
        return result;
    }
    // A copy of the data, never a null pointer even when empty.
    QByteArray input(data.size() + 1, '\0');
    // The extra byte stays zero and is not hashed, because the engine is given data.size() as the
    // length. Empty data thus becomes a one-byte buffer with length 0.
    std::memcpy(input.data(), data.constData(), static_cast<size_t>(data.size()));
    unsigned char digest[kDigestBytes] = {};
    {
        EngineCallScope inFlight;
        hash(seed, reinterpret_cast<const uint8_t*>(input.constData()), data.size(), digest, kDigestBytes);
    }
    result.status = EngineCallStatus::Ok;
    result.text = BytesToHex(digest, kDigestBytes);
    return result;
}

EngineTextResult EncipherText(const QString& plain, const QString& key)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    QByteArray block(kBlockBytes, '\0');
    for (int i = 0; i < kBlockBytes; ++i)
        block[i] = static_cast<char>(std::rand() % 255);

    QByteArray output;
    EngineTextResult result;
    // Mode 0 enciphers; DecipherText passes 1 to the same export.
    result.status = runCipher(block, key.toUtf8(), plain.toUtf8(), 0, &output);
    if (result.status == EngineCallStatus::Ok)
        result.text = QString::fromLatin1(output.toHex());
    return result;
}

EngineTextResult DecipherText(const QString& hexCipher, const QString& key)
{
    QByteArray output;
    EngineTextResult result;
    result.status = runCipher(QByteArray(kBlockBytes, '\0'), key.toUtf8(), HexPairsToBytes(hexCipher), 1, &output);
    if (result.status == EngineCallStatus::Ok) {
        // Without a zero byte indexOf gives -1 and the whole output is kept. The cut is made on
        // the bytes, before they are decoded as UTF-8.
        const int zero = output.indexOf('\0');
        result.text = QString::fromUtf8(zero < 0 ? output : output.left(zero));
    }
    return result;
}

QByteArray HexPairsToBytes(const QString& text)
{
    // Gives -1 for a character that is no hex digit, which keeps it apart from the digit 0.
    auto digit = [](QChar c) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 'a' && u <= 'f')
            return int(u - 'a' + 10);
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        return -1;
    };
    QByteArray bytes;
    for (int i = 0; i < text.size(); i += 2) {
        const int high = digit(text.at(i));
        const int low = i + 1 < text.size() ? digit(text.at(i + 1)) : 0;
        // A bad pair is dropped whole and the reading stays aligned: "4g41" skips "4g" and then
        // yields 4 * 16 + 1 = 65.
        if (high < 0 || low < 0)
            continue;
        // A lone last character stands for its own value ("0" gives the byte 0, "f" the byte 15).
        bytes.append(static_cast<char>(i + 1 < text.size() ? high * 16 + low : high));
    }
    return bytes;
}

void HashCompute::Run(QByteArray data)
{
    const EngineTextResult result = ComputeEngineHash(data, DrawHashSeed());
    // There is no failure signal here; a receiver learns of a missing engine by getting EndHash
    // without a hash value before it.
    if (result.status == EngineCallStatus::Ok)
        emit sendHashValue(result.text);
    emit EndHash();
}

void Encryption::Run(QString text)
{
    const EngineTextResult result = EncipherText(text, keyOrDefault(m_key));
    if (result.status == EngineCallStatus::Ok)
        emit sendEncryptionString(result.text);
    else if (result.status == EngineCallStatus::Failed)
        emit jiamiFailed();
    emit EndEncryption();
}

void decryption::Run(QString text)
{
    const EngineTextResult result = DecipherText(text, keyOrDefault(m_key));
    if (result.status == EngineCallStatus::Ok)
        emit sendDecryptionString(result.text);
    else if (result.status == EngineCallStatus::Failed)
        emit jiemiFailed();
    emit EndDecryption();
}

} // namespace varnix
