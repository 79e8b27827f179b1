#pragma once

namespace vl {

// A short buzz where the device has one: the browser's vibration in the page, the
// rumble of every open gamepad on the desktop. Nothing where neither exists.
class Haptics {
public:
    // `strength` in [0, 1]; `milliseconds` of buzz.
    static void buzz(float strength, int milliseconds);
};

} // namespace vl
