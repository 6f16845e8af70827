#include "EngineText.h"

#include <QDebug>
#include <QTextCodec>

#include <cstring>

namespace varnix {

QString BytesToHex(const void* bytes, int count)
{
    if (!bytes || count <= 0)
        return QString();
    return QString::fromLatin1(QByteArray(static_cast<const char*>(bytes), count).toHex());
}

QString FileMarkText(const unsigned char* mark32)
{
    return BytesToHex(mark32, FileMarkBytes).toUpper();
}

QString ToGbk(const QString& text)
{
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    if (!gbk) {
        qWarning() << "Failed to get codec for GBK";
        return QString();
    }
    const QByteArray encoded = gbk->fromUnicode(text);
    if (encoded.isNull())
        return QString();
    const int zero = encoded.indexOf('\0');
    return QString::fromLocal8Bit(zero < 0 ? encoded : encoded.left(zero));
}

QString FieldText(const char* field, int capacity)
{
    if (!field || capacity <= 0)
        return QString();
    const void* zero = std::memchr(field, 0, static_cast<size_t>(capacity));
    const int length = zero ? static_cast<int>(static_cast<const char*>(zero) - field) : capacity;
    return QString::fromUtf8(field, length);
}

FieldFit CheckFieldText(const QByteArray& utf8, int capacity)
{
    if (utf8.contains('\0'))
        return FieldFit::HasZero;
    if (utf8.size() + 1 > capacity)
        return FieldFit::TooLong;
    return FieldFit::Fits;
}

} // namespace varnix
