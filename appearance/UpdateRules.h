#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

// The decisions of the version check and the update prompt, as pure functions of their inputs. Any thread.
namespace UpdateRules {

// The version text of a version reply's `data`: nothing when `versionNumber` is absent, the empty text when it is
// not a JSON string.
std::optional<QString> VersionNumberOf(const QJsonObject& data);

// Whether the prompt is shown, given the stored `isTip` and `tipTime` and today: always unless `isTip` is exactly
// "0"; with "0" only once today is later than a valid `tipTime` ("yyyy-MM-dd").
bool PromptWanted(const QString& isTip, const QString& tipTime, const QDate& today);

// The last quiet day written when the prompt is declined for seven days: today plus 7, as "yyyy-MM-dd".
QString QuietUntil(const QDate& today);

} // namespace UpdateRules
