#pragma once

#include <QByteArray>
#include <QString>

namespace varnix {

// Texts between the program and the engine: every text handed over is UTF-8 followed by one zero byte, and every
// text read back is UTF-8 bounded by its field. Pure functions, any thread.

// Each byte as two lower-case hexadecimal digits, in memory order; a count of 0 or less gives an empty text.
QString BytesToHex(const void* bytes, int count);

// The 64 upper-case hexadecimal digits of a 32-byte file mark, in memory order.
QString FileMarkText(const unsigned char* mark32);
constexpr int FileMarkBytes = 32;

// The text encoded as GBK and read back, up to its first zero byte, in the local 8-bit code page. Null when there
// is no GBK codec or the encoding yields nothing. A utility only: the engine receives UTF-8.
QString ToGbk(const QString& text);

// A zero-terminated text of at most `capacity` bytes read as UTF-8 (stops at the first zero byte or at the end of
// the field, whichever comes first), so a field without its zero byte is never read past its end.
QString FieldText(const char* field, int capacity);

// The UTF-8 bytes of a text that is to fill a zero-terminated field of `capacity` bytes, or why it cannot:
// the text needs its bytes plus one zero byte, and a text with a zero character inside would be cut short by the
// engine, so it is refused too.
enum class FieldFit { Fits, TooLong, HasZero };
FieldFit CheckFieldText(const QByteArray& utf8, int capacity);

} // namespace varnix
