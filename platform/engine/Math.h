#pragma once

#include <cmath>
#include <cstdint>

namespace vl {

constexpr float PI = 3.14159265358979323846f;
constexpr float DEG2RAD = PI / 180.0f;
constexpr float RAD2DEG = 180.0f / PI;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;
    [[nodiscard]] float length() const { return std::sqrt(x * x + y * y); }
    [[nodiscard]] constexpr float sqrLength() const { return x * x + y * y; }
    // Unit vector, or (0, 0) when the length is at most 1e-5.
    [[nodiscard]] Vec2 normalized() const {
        float len = length();
        return len > 1e-5f ? Vec2{x / len, y / len} : Vec2{0, 0};
    }
    void normalize() { *this = normalized(); }
    static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
    static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    // Unsigned angle in degrees between two vectors (0 when either is zero).
    static float angle(Vec2 from, Vec2 to);
    // Interpolation with the fraction clamped to 0..1.
    static Vec2 lerp(Vec2 a, Vec2 b, float t);
};
inline constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    [[nodiscard]] constexpr Vec2 xy() const { return {x, y}; }
    static constexpr Vec3 cross(Vec3 a, Vec3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
};

// A rotation about the screen normal kept as a unit quaternion (0, 0, z, w), so that
// rotations interpolate the way the engine's normalised linear interpolation does.
struct Quat {
    float z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float z_, float w_) : z(z_), w(w_) {}
    static Quat fromDegrees(float degrees);
    static constexpr Quat identity() { return {0, 1}; }
    // Angle in degrees, in (-180, 180].
    [[nodiscard]] float degrees() const;
    [[nodiscard]] constexpr Quat operator*(Quat o) const {
        // (0,0,z1,w1)*(0,0,z2,w2) restricted to rotations about one axis.
        return {w * o.z + z * o.w, w * o.w - z * o.z};
    }
    // Rotates a vector in the plane.
    [[nodiscard]] Vec2 rotate(Vec2 v) const;
    [[nodiscard]] constexpr Quat inverse() const { return {-z, w}; }
    // Normalised linear interpolation along the shorter arc, fraction clamped to 0..1.
    static Quat nlerp(Quat a, Quat b, float t);
    constexpr bool operator==(const Quat&) const = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    [[nodiscard]] constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    // From "#RRGGBB" or "#RRGGBBAA"; false on anything else.
    static bool fromHex(const char* text, Color& out);
};

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// a + b held within the 32-bit range: stored counters come from files and may be anything.
inline std::int32_t addSaturated(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(sum);
}

// v truncated toward zero and held within the 32-bit range (NaN gives 0): a
// float time or score that becomes a stored integer.
inline std::int32_t truncSaturated(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

} // namespace vl
