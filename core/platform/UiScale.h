#pragma once

namespace varnix {

// The factor by which every fixed pixel size is multiplied: logical dpi of the primary screen / 96.
// Read once per window at construction. The production implementation lives with the widgets (it needs a screen).
class UiScale
{
public:
    virtual ~UiScale() = default;
    virtual double scale() const = 0;

    static UiScale& instance();
    static void setInstance(UiScale* replacement);
};

// A base size given at 96 dpi, scaled and truncated toward zero, each value on its own.
inline int Scaled(double base, double scale)
{
    return static_cast<int>(base * scale);
}

// Without a screen (no GUI application): 1.0.
class UnitUiScale : public UiScale
{
public:
    double scale() const override { return 1.0; }
};

// Test double and explicit override.
class FixedUiScale : public UiScale
{
public:
    explicit FixedUiScale(double value)
        : m_value(value)
    {
    }
    double scale() const override { return m_value; }

private:
    double m_value;
};

} // namespace varnix
