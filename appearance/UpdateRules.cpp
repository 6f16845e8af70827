/*
 * Decides from the stored texts and a given day whether the update prompt appears, and works out
 * how long it stays quiet.
 */
#include "UpdateRules.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QJsonValue>

namespace UpdateRules {

namespace {
    // Shared by QuietUntil and PromptWanted: a stored date that no longer parses keeps the prompt
    // away.
    const QString DateFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

std::optional<QString> VersionNumberOf(const QJsonObject& data)
{
    if (!data.contains(QLatin1String("versionNumber")))
        return std::nullopt;
    return data.value(QLatin1String("versionNumber")).toString();
}

bool PromptWanted(const QString& isTip, const QString& tipTime, const QDate& today)
{
    if (isTip != QLatin1String("0"))
        return true;
    if (tipTime.isEmpty())
        return false;
    const QDate quietUntil = QDate::fromString(tipTime, DateFormat);
    if (!quietUntil.isValid())
        return false;
    qCDebug(lcAppearance) << "date:" << quietUntil << "currentDate:" << today;
    // The last quiet day still counts: declined on the 1st, quiet until the 8th, shown again on
    // the 9th.
    return today > quietUntil;
}

QString QuietUntil(const QDate& today)
{
    return today.addDays(7).toString(DateFormat);
}

} // namespace UpdateRules
