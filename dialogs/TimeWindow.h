#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/platform/MessageCatalogue.h"

class QDateEdit;
class QTimeEdit;

// The time window of a pack: a start and an end instant, each a local date and time to the whole second, and the
// checks that the advanced settings and the packing dialog's OK make of them. Pure functions; any thread.
namespace TimeWindow {

// The instant of a date and a time, with the fraction of a second dropped.
QDateTime Instant(const QDate& date, const QTime& time);
// The instant that a pair of edits shows.
QDateTime Instant(const QDateEdit* date, const QTimeEdit* time);
// The current local time, with the fraction of a second dropped.
QDateTime Now();

// How a time window travels in records: "yyyy-MM-dd HH:mm:ss".
QString Text(const QDate& date, const QTime& time);

// The check made when the start box changes: with the end box ticked, the start must lie strictly after now and
// strictly before the end. No box when it passes, else the warning's.
std::optional<varnix::Box> StartProblemBox(bool endEnabled, const QDateTime& start, const QDateTime& end,
                                           const QDateTime& now);

// The check made when the end box is ticked: after a ticked start, else after now, strictly. No box when it passes,
// else the warning's.
std::optional<varnix::Box> EndProblemBox(bool startEnabled, const QDateTime& start, const QDateTime& end,
                                         const QDateTime& now);

// The packing dialog's last word on a window whose start and end are both ticked: an end before the start is
// refused (equal instants pass). No box when it passes.
std::optional<varnix::Box> OrderProblemBox(bool startEnabled, bool endEnabled, const QDateTime& start,
                                           const QDateTime& end);

// The warnings' texts of the three checks; an empty text when a check passes.
QString StartProblem(bool endEnabled, const QDateTime& start, const QDateTime& end, const QDateTime& now);
QString EndProblem(bool startEnabled, const QDateTime& start, const QDateTime& end, const QDateTime& now);
QString OrderProblem(bool startEnabled, bool endEnabled, const QDateTime& start, const QDateTime& end);

} // namespace TimeWindow
