#include "RequestBody.h"

#include <QJsonDocument>

namespace varnix {

QByteArray IndentedJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray CompactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray StripBlanks(const QByteArray& body)
{
    QByteArray stripped;
    stripped.reserve(body.size());
    for (const char c : body) {
        if (c != ' ' && c != '\n')
            stripped.append(c);
    }
    return stripped;
}

} // namespace varnix
