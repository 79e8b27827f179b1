#include "platform/engine/PortableMath.h"

#include <cmath>
#include <cstdint>

namespace vl::portable {

namespace {

constexpr double PI = 0x1.921fb54442d18p1;
constexpr double HALF_PI = 0x1.921fb54442d18p0;
constexpr double QUARTER_PI = 0x1.921fb54442d18p-1;
constexpr double TWO_PI = 0x1.921fb54442d18p2;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
// pi/2 as the sum of three doubles, to some 160 bits.
constexpr double HALF_PI_MID = 0x1.1a62633145c07p-54;
constexpr double HALF_PI_LOW = -0x1.f1976b7ed8fbcp-110;
constexpr double ROUNDER = 0x1.8p52; // adding and taking it away rounds to an integer
constexpr double REDUCE_LIMIT = 0x1p28;

// a = hi + lo with each half of 26 bits (Veltkamp), so that products of halves are exact.
void split(double a, double& hi, double& lo) {
    const double c = 0x1.0000002p27 * a;
    hi = c - (c - a);
    lo = a - hi;
}

// a * b exactly, as p + e (Dekker); it needs every operation rounded on its own, which
// the build's -ffp-contract=off gives.
void exactProduct(double a, double b, double& p, double& e) {
    p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// d minus k quarter turns, for an integer k below 2^28: exact to some 1e-23, so that even
// the floats nearest a multiple of pi/2 keep their digits.
double lessQuarters(double d, double k) {
    double p, e;
    exactProduct(k, HALF_PI, p, e);
    return (((d - p) - e) - k * HALF_PI_MID) - k * HALF_PI_LOW;
}

// Taylor terms, each constant as the compiler rounds one division: the same in every
// build. On |r| <= pi/4 the first terms left out are below 2e-14 of the result.
double sinNear(double r) {
    const double r2 = r * r;
    double p = -1.0 / 6227020800.0; // -1/13!
    p = p * r2 + 1.0 / 39916800.0;
    p = p * r2 - 1.0 / 362880.0;
    p = p * r2 + 1.0 / 5040.0;
    p = p * r2 - 1.0 / 120.0;
    p = p * r2 + 1.0 / 6.0;
    return r - r * r2 * p;
}

double cosNear(double r) {
    const double r2 = r * r;
    double p = -1.0 / 87178291200.0; // -1/14!
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    p = p * r2 - 0.5;
    return 1.0 + r2 * p;
}

// sin (cosine = false) or cos of x, by its quarter turn and what is left of it.
float sinOrCos(float x, bool cosine) {
    if (x == 0) return cosine ? 1.0f : x; // sin -0 is -0
    double d = x;
    if (!(std::fabs(d) <= 0x1.fffffep127)) return x - x; // NaN for NaN and the infinities
    // fmod is exact in every C library, so far out the angle is still the same everywhere.
    if (std::fabs(d) >= REDUCE_LIMIT) d = std::fmod(d, TWO_PI);
    std::int64_t quarter = 0;
    if (std::fabs(d) > QUARTER_PI) {
        const double k = (d * TWO_OVER_PI + ROUNDER) - ROUNDER;
        d = lessQuarters(d, k);
        quarter = static_cast<std::int64_t>(k);
    }
    const unsigned q = static_cast<unsigned>(quarter & 3) + (cosine ? 1u : 0u);
    double r = 0;
    switch (q & 3u) {
    case 0:
        r = sinNear(d);
        break;
    case 1:
        r = cosNear(d);
        break;
    case 2:
        r = -sinNear(d);
        break;
    default:
        r = -cosNear(d);
        break;
    }
    return static_cast<float>(r);
}

// asin t for |t| <= 1/2 by its series: the terms left out are below 1e-18.
double asinNear(double t) {
    const double t2 = t * t;
    double term = t, sum = t;
    for (int n = 0; n < 26; ++n) {
        const double a = 2.0 * n + 1.0;
        term *= t2 * (a * a) / ((a + 1.0) * (a + 2.0));
        sum += term;
    }
    return sum;
}

// atan u for |u| <= tan(pi/8) by its series: the terms left out are below 1e-17.
double atanNear(double u) {
    const double u2 = u * u;
    double power = u, sum = u;
    for (int n = 1; n <= 22; ++n) {
        power *= -u2;
        sum += power / (2.0 * n + 1.0);
    }
    return sum;
}

// atan t for t >= 0.
double atanOf(double t) {
    bool inverted = false;
    if (t > 1.0) {
        t = 1.0 / t;
        inverted = true;
    }
    double a = t > 0x1.a827999fcef32p-2 // tan(pi/8)
                   ? QUARTER_PI + atanNear((t - 1.0) / (t + 1.0))
                   : atanNear(t);
    return inverted ? HALF_PI - a : a;
}

} // namespace

float sin(float x) { return sinOrCos(x, false); }
float cos(float x) { return sinOrCos(x, true); }

float acos(float x) {
    const double d = x;
    if (!(std::fabs(d) <= 1.0)) return (x - x) / (x - x);
    if (d > 0.5) return static_cast<float>(2.0 * asinNear(std::sqrt((1.0 - d) * 0.5)));
    if (d < -0.5) return static_cast<float>(PI - 2.0 * asinNear(std::sqrt((1.0 + d) * 0.5)));
    return static_cast<float>(HALF_PI - asinNear(d));
}

float atan2(float y, float x) {
    if (y != y || x != x) return x + y;
    const bool left = std::signbit(x);
    double a;
    if (y == 0) {
        a = left ? PI : 0.0;
    } else if (std::isinf(x) && std::isinf(y)) {
        a = left ? 3.0 * QUARTER_PI : QUARTER_PI;
    } else if (x == 0 || std::isinf(y)) {
        a = HALF_PI;
    } else if (std::isinf(x)) {
        a = left ? PI : 0.0;
    } else {
        a = atanOf(std::fabs(static_cast<double>(y)) / std::fabs(static_cast<double>(x)));
        if (left) a = PI - a;
    }
    const float f = static_cast<float>(a);
    return std::signbit(y) ? -f : f;
}

} // namespace vl::portable
