/*
 * Hands out the installed scale, or UnitUiScale's 1.0 while none is set.
 */
#include "UiScale.h"

#include "Seam.h"

namespace varnix {

using UiScaleSeam = SeamHolder<UiScale, UnitUiScale>;

UiScale& UiScale::instance()
{
    return UiScaleSeam::get();
}
void UiScale::setInstance(UiScale* replacement)
{
    UiScaleSeam::set(replacement);
}

} // namespace varnix
