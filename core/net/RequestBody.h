#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace varnix {

// The two forms in which a request body travels, both made from the same object (keys in ascending order).

// The indented text: four spaces per level and a line feed after every line, the last one included.
// An empty object gives "{\n}\n".
QByteArray IndentedJson(const QJsonObject& object);

// The compact text: no blank and no line break between the tokens, while blanks inside string values are kept
// ("John Smith" stays "John Smith"). String values never hold a raw line feed (JSON escapes it).
QByteArray CompactJson(const QJsonObject& object);

// The input of the request hash: the body with every space (0x20) and line-feed (0x0A) byte removed, inside string
// values too. The service strips the raw body the same way before it checks the "hash" header, so the hash input of
// a compact body and of the indented body of the same object are the same bytes.
QByteArray StripBlanks(const QByteArray& body);

} // namespace varnix
