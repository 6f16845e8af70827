#pragma once

#include <QDate>

namespace varnix {

// Today's date as the program sees it. Decisions that depend on the day (the update prompt's seven quiet days) ask
// this seam, so tests can fix the day. Any thread.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;

    static Clock& instance();
    static void setInstance(Clock* replacement);
};

// Production: the local calendar day.
class SystemClock : public Clock
{
public:
    QDate today() const override { return QDate::currentDate(); }
};

// Test double: a day set by the test.
class FixedClock : public Clock
{
public:
    explicit FixedClock(const QDate& day)
        : m_day(day)
    {
    }
    QDate today() const override { return m_day; }
    void setToday(const QDate& day) { m_day = day; }

private:
    QDate m_day;
};

} // namespace varnix
