/*
 * Routes the static clock accessor and its setter through the same SeamHolder.
 */
#include "Clock.h"

#include "Seam.h"

namespace varnix {

using ClockSeam = SeamHolder<Clock, SystemClock>;

Clock& Clock::instance()
{
    return ClockSeam::get();
}
void Clock::setInstance(Clock* replacement)
{
    ClockSeam::set(replacement);
}

} // namespace varnix
