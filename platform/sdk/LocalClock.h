#pragma once

namespace vl {

// The device's local date and time, in seconds with fractions. Unlike the game clock
// it runs while the app is in the background, and the user may set it back.
class LocalClock {
public:
    virtual ~LocalClock() = default;
    [[nodiscard]] virtual double nowSeconds() const = 0;
};

// The system's wall clock.
class SystemClock final : public LocalClock {
public:
    [[nodiscard]] double nowSeconds() const override;
};

// A clock a test sets by hand.
class ManualClock final : public LocalClock {
public:
    double now = 0;
    [[nodiscard]] double nowSeconds() const override { return now; }
};

} // namespace vl
