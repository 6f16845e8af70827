#pragma once

#include "core/platform/UiScale.h"

namespace varnix::test {

// Installs a fixed UI scale for its lifetime, as a screen of 96 x scale logical dpi would give.
class ScaleOverride
{
public:
    explicit ScaleOverride(double scale)
        : m_scale(scale)
    {
        UiScale::setInstance(&m_scale);
    }
    ~ScaleOverride() { UiScale::setInstance(nullptr); }
    ScaleOverride(const ScaleOverride&) = delete;
    ScaleOverride& operator=(const ScaleOverride&) = delete;

private:
    FixedUiScale m_scale;
};

} // namespace varnix::test
