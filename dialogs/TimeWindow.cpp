#include "TimeWindow.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace TimeWindow {

QDateTime Instant(const QDate& date, const QTime& time)
{
    return QDateTime(date, QTime(time.hour(), time.minute(), time.second()));
}

QDateTime Instant(const QDateEdit* date, const QTimeEdit* time)
{
    return Instant(date->date(), time->time());
}

QDateTime Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    return Instant(now.date(), now.time());
}

QString Text(const QDate& date, const QTime& time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QString StartProblem(bool endEnabled, const QDateTime& start, const QDateTime& end, const QDateTime& now)
{
    if (!endEnabled)
        return QString();
    if (now < start && start < end)
        return QString();
    return StartInvalidText;
}

QString EndProblem(bool startEnabled, const QDateTime& start, const QDateTime& end, const QDateTime& now)
{
    if (startEnabled)
        return start < end ? QString() : EndBeforeStartText;
    return now < end ? QString() : EndInvalidText;
}

QString OrderProblem(bool startEnabled, bool endEnabled, const QDateTime& start, const QDateTime& end)
{
    if (startEnabled && endEnabled && end < start)
        return EndBeforeStartText;
    return QString();
}

} // namespace TimeWindow
