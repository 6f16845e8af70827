/*
 * Builds whole-second local instants and checks a start and end against each other and the current
 * time. Each check comes in two layers: the Box functions decide which warning applies, and the
 * text functions turn that choice into words through TextOf. The caller passes in the current
 * time, so the checks read no clock themselves.
 */
#include "TimeWindow.h"

#include "core/platform/MessageCatalogue.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace TimeWindow {

QDateTime Instant(const QDate& date, const QTime& time)
{
    // The three-argument QTime has zero milliseconds, so 10:00:00.900 and 10:00:00.100 become
    // equal instants.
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

std::optional<varnix::Box> StartProblemBox(bool endEnabled, const QDateTime& start, const QDateTime& end,
                                           const QDateTime& now)
{
    if (!endEnabled)
        return std::nullopt;
    // Both comparisons are strict: with now at 10:00:00, a start at 10:00:00 is refused.
    if (now < start && start < end)
        return std::nullopt;
    return varnix::Box::StartInvalid;
}

std::optional<varnix::Box> EndProblemBox(bool startEnabled, const QDateTime& start, const QDateTime& end,
                                         const QDateTime& now)
{
    // With a start ticked, only the order counts and now is not looked at.
    if (startEnabled)
        return start < end ? std::nullopt : std::optional<varnix::Box>(varnix::Box::EndBeforeStart);
    return now < end ? std::nullopt : std::optional<varnix::Box>(varnix::Box::EndInvalid);
}

std::optional<varnix::Box> OrderProblemBox(bool startEnabled, bool endEnabled, const QDateTime& start,
                                           const QDateTime& end)
{
    // Equal instants pass here, although EndProblemBox refuses them.
    if (startEnabled && endEnabled && end < start)
        return varnix::Box::EndBeforeStart;
    return std::nullopt;
}

namespace {

    QString TextOf(const std::optional<varnix::Box>& box)
    {
        return box ? varnix::BoxText(*box) : QString();
    }

} // namespace

QString StartProblem(bool endEnabled, const QDateTime& start, const QDateTime& end, const QDateTime& now)
{
    return TextOf(StartProblemBox(endEnabled, start, end, now));
}

QString EndProblem(bool startEnabled, const QDateTime& start, const QDateTime& end, const QDateTime& now)
{
    return TextOf(EndProblemBox(startEnabled, start, end, now));
}

QString OrderProblem(bool startEnabled, bool endEnabled, const QDateTime& start, const QDateTime& end)
{
    return TextOf(OrderProblemBox(startEnabled, endEnabled, start, end));
}

} // namespace TimeWindow
