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

// The system clock moved on by `offset` seconds: headless runs use it to stand for
// time the app spent in the background.
class OffsetClock final : public LocalClock {
public:
    double offset = 0;
    [[nodiscard]] double nowSeconds() const override { return system_.nowSeconds() + offset; }

private:
    SystemClock system_;
};

// A clock a test sets by hand.
class ManualClock final : public LocalClock {
public:
    double now = 0;
    [[nodiscard]] double nowSeconds() const override { return now; }
};

} // namespace vl
