/*
 * Holds the longer vector, rotation and color functions. Angles go through the portable functions,
 * so they come out the same in every build. A rotation is stored as the sine and cosine of half
 * its angle: 90 degrees gives z and w near 0.7071, and rotate() then turns (1, 0) into about (0,
 * 1).
 */
#include "platform/engine/Math.h"

#include <cstring>

#include "platform/engine/PortableMath.h"

namespace vl {

float Vec2::angle(Vec2 from, Vec2 to) {
    float denom = std::sqrt(from.sqrLength() * to.sqrLength());
    if (denom < 1e-15f) return 0.0f;
    float c = dot(from, to) / denom;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    c = c < -1 ? -1 : (c > 1 ? 1 : c);
    return portable::acos(c) * RAD2DEG;
}

Vec2 Vec2::lerp(Vec2 a, Vec2 b, float t) {
    t = clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Quat Quat::fromDegrees(float degrees) {
    float half = degrees * DEG2RAD * 0.5f;
    return {portable::sin(half), portable::cos(half)};
}

float Quat::degrees() const {
    float d = 2.0f * portable::atan2(z, w) * RAD2DEG; // (-360, 360]
    // A quaternion and its negative are the same turn: z = 0.7071, w = -0.7071 gives 270, folded
    // to -90.
    if (d > 180.0f)
        d -= 360.0f;
    else if (d <= -180.0f)
        d += 360.0f;
    return d;
}

Vec2 Quat::rotate(Vec2 v) const {
    // cos(a) = w^2 - z^2, sin(a) = 2wz for a unit quaternion.
    float c = w * w - z * z;
    float s = 2.0f * w * z;
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Quat Quat::nlerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    // Negating b keeps its rotation but takes the shorter way round.
    if (a.z * b.z + a.w * b.w < 0) b = {-b.z, -b.w};
    Quat q{a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    float len = std::sqrt(q.z * q.z + q.w * q.w);
    if (len < 1e-12f) return Quat::identity();
    return {q.z / len, q.w / len};
}

bool Color::fromHex(const char* text, Color& out) {
    if (!text || text[0] != '#') return false;
    size_t n = std::strlen(text + 1);
    if (n != 6 && n != 8) return false;
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < n / 2; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[1 + i * 2 + k];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = unsigned(c - 'A' + 10);
            else
                return false;
            byte = byte * 16 + d;
        }
        v[i] = byte;
    }
    // Written only once every digit has parsed, so a failure leaves out untouched.
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

} // namespace vl
