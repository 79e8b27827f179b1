#include "platform/render/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VL_SOFT_AVX2 1
#endif

namespace vl::soft {

namespace {

constexpr std::uint32_t RB = 0x00ff00ffu;

std::uint32_t to8(float v) { return static_cast<std::uint32_t>(clamp01(v) * 255.0f + 0.5f); }
// x * y / 255, rounded, for bytes.
std::uint32_t mul255(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a, bool redLow) {
    return redLow ? (a << 24) | (b << 16) | (g << 8) | r : (a << 24) | (r << 16) | (g << 8) | b;
}

// Premultiplied s over d, each channel d * (255 - a) / 255 rounded, plus s.
inline std::uint32_t over(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t ia = 255u - (s >> 24);
    std::uint32_t rb = (d & RB) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & RB)) >> 8) & RB;
    std::uint32_t ag = ((d >> 8) & RB) * ia + 0x00800080u;
    ag = (ag + ((ag >> 8) & RB)) & ~RB;
    return s + (rb | ag);
}

// Premultiplied s added to d, each channel saturating.
inline std::uint32_t add(std::uint32_t d, std::uint32_t s) {
    std::uint32_t rb = (d & RB) + (s & RB);
    std::uint32_t ag = ((d >> 8) & RB) + ((s >> 8) & RB);
    rb |= ((rb >> 8) & 0x00010001u) * 0xffu;
    ag |= ((ag >> 8) & 0x00010001u) * 0xffu;
    return (rb & RB) | ((ag & RB) << 8);
}

// a towards b by f / 256 (f in 0..255), all four channels.
inline std::uint32_t lerp(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    const std::uint32_t g = 256u - f;
    const std::uint32_t rb = (((a & RB) * g + (b & RB) * f) >> 8) & RB;
    const std::uint32_t ag = (((a >> 8) & RB) * g + ((b >> 8) & RB) * f) & ~RB;
    return rb | ag;
}

#if defined(__SSE2__)
// Eight 16-bit channels (two pixels) d * ia / 255, rounded; ia in 16-bit lanes. With
// t = d * ia + 128, (t + (t >> 8)) >> 8 as mul255 has it is (t * 257) >> 16 for every
// t of 16 bits: one multiply for two shifts and an add.
inline __m128i scale255(__m128i d, __m128i ia) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, ia), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}
// 255 - alpha of each of two pixels, in all four of its lanes.
inline __m128i inverseAlpha(__m128i s16) {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xff), 0xff);
    return _mm_sub_epi16(_mm_set1_epi16(255), a);
}
// Four premultiplied pixels over four others.
inline __m128i over4(__m128i d, __m128i s) {
    const __m128i z = _mm_setzero_si128();
    const __m128i slo = _mm_unpacklo_epi8(s, z), shi = _mm_unpackhi_epi8(s, z);
    const __m128i lo = _mm_add_epi16(slo, scale255(_mm_unpacklo_epi8(d, z), inverseAlpha(slo)));
    const __m128i hi = _mm_add_epi16(shi, scale255(_mm_unpackhi_epi8(d, z), inverseAlpha(shi)));
    return _mm_packus_epi16(lo, hi);
}
#endif

// What a texel becomes before it is blended: itself, tinted (every channel times the
// modulation's, over 255), or tinted and veiled (the target's veil folded in).
enum class Shading : std::uint8_t { None, Tint, Veiled };

// A veil of alpha a folded into the source: s' = s (1 - a) + V alpha(s) for Over, s (1 - a) for
// Add, so the pixel comes out as if the veil were drawn after it.
struct Shade {
    std::uint32_t mul = UNMODULATED; // times each channel, over 255
    std::uint32_t alphaMul = 0;      // times the source's alpha, over 255, added
    std::uint32_t ceiling = 0xffffffffu;
};

Shade shadeOf(const Target& t, Op op, std::uint32_t mod) {
    Shade k;
    k.mul = mod;
    const std::uint32_t a = t.veil >> 24;
    if (a == 0) return k;
    const std::uint32_t keep = 255u - a, ma = mod >> 24;
    k.mul = mod & 0xff000000u;
    k.alphaMul = 0;
    k.ceiling = 0xff000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        const std::uint32_t v = (t.veil >> sh) & 0xffu;
        k.mul |= mul255((mod >> sh) & 0xffu, keep) << sh;
        if (op == Op::Over) k.alphaMul |= mul255(v, ma) << sh;
        k.ceiling |= std::min(255u, keep + v) << sh;
    }
    return k;
}

// A flat premultiplied colour with the target's veil folded in (see Shade).
std::uint32_t veiled(const Target& t, std::uint32_t premul) {
    const std::uint32_t a = t.veil >> 24;
    if (a == 0) return premul;
    const std::uint32_t keep = 255u - a, pa = premul >> 24;
    std::uint32_t out = premul & 0xff000000u;
    for (int sh = 0; sh < 24; sh += 8)
        out |= std::min(255u, mul255((premul >> sh) & 0xffu, keep) + mul255((t.veil >> sh) & 0xffu, pa))
               << sh;
    return out;
}

template <Shading sh> inline std::uint32_t shadeTexel(std::uint32_t s, const Shade& k) {
    if constexpr (sh == Shading::None) {
        return s;
    } else if constexpr (sh == Shading::Tint) {
        return mul255(s & 0xffu, k.mul & 0xffu) | mul255((s >> 8) & 0xffu, (k.mul >> 8) & 0xffu) << 8 |
               mul255((s >> 16) & 0xffu, (k.mul >> 16) & 0xffu) << 16 | mul255(s >> 24, k.mul >> 24) << 24;
    } else {
        const std::uint32_t a = s >> 24;
        std::uint32_t out = mul255(a, k.mul >> 24) << 24;
        for (int c = 0; c < 24; c += 8)
            out |= std::min(255u, mul255((s >> c) & 0xffu, (k.mul >> c) & 0xffu) +
                                      mul255(a, (k.alphaMul >> c) & 0xffu))
                   << c;
        return out;
    }
}

template <Op op, Shading sh>
inline std::uint32_t blendPixel(std::uint32_t d, std::uint32_t s, const Shade& k) {
    if constexpr (op == Op::Over) {
        return over(d, s);
    } else {
        std::uint32_t v = add(d, s);
        if constexpr (sh == Shading::Veiled) {
            std::uint32_t out = 0;
            for (int c = 0; c < 32; c += 8)
                out |= std::min((v >> c) & 0xffu, (k.ceiling >> c) & 0xffu) << c;
            v = out;
        }
        return v;
    }
}

#if defined(__SSE2__)
// The shading of two pixels in 16-bit lanes; mul16 and alpha16 the Shade's words unpacked.
template <Shading sh> inline __m128i shade16(__m128i v, __m128i mul16, __m128i alpha16) {
    if constexpr (sh == Shading::None) {
        return v;
    } else if constexpr (sh == Shading::Tint) {
        return scale255(v, mul16);
    } else {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
        return _mm_add_epi16(scale255(v, mul16), scale255(a, alpha16)); // packing saturates
    }
}
template <Op op, Shading sh> inline __m128i blend4(__m128i d, __m128i s, __m128i ceiling) {
    if constexpr (op == Op::Over) {
        return over4(d, s);
    } else {
        const __m128i v = _mm_adds_epu8(d, s);
        if constexpr (sh == Shading::Veiled) return _mm_min_epu8(v, ceiling);
        return v;
    }
}
#endif

#if defined(VL_SOFT_AVX2)
// Eight pixels at a time, the same arithmetic as the SSE2 loop below (so the same bits):
// the veil and the cards cover most of the window every frame, and this loop is the
// larger part of a menu frame's drawing. Chosen at run time; the build targets plain x86-64.
__attribute__((target("avx2"))) inline __m256i scale255x2(__m256i d, __m256i ia) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(d, ia), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}
__attribute__((target("avx2"))) int fillSpanAvx2(std::uint32_t* row, int x0, int x1, std::uint32_t premul,
                                                 std::uint32_t ia) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i s16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(premul)), z);
    const __m256i ia16 = _mm256_set1_epi16(short(ia));
    for (; x0 + 8 <= x1; x0 += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(row + x0);
        const __m256i d = _mm256_loadu_si256(p);
        // unpack and pack work within each 128-bit half, so the order comes back as it was.
        const __m256i lo = _mm256_add_epi16(s16, scale255x2(_mm256_unpacklo_epi8(d, z), ia16));
        const __m256i hi = _mm256_add_epi16(s16, scale255x2(_mm256_unpackhi_epi8(d, z), ia16));
        _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
    }
    return x0;
}
__attribute__((target("avx2"))) int storeSpanAvx2(std::uint32_t* row, int x0, int x1, std::uint32_t premul) {
    const __m256i v = _mm256_set1_epi32(int(premul));
    for (; x0 + 8 <= x1; x0 += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x0), v);
    return x0;
}
const bool CPU_HAS_AVX2 = __builtin_cpu_supports("avx2");
bool HAS_AVX2 = CPU_HAS_AVX2;

// shade16 on sixteen 16-bit lanes (four pixels).
template <Shading sh>
__attribute__((target("avx2"))) inline __m256i shade16x2(__m256i v, __m256i mul16, __m256i alpha16) {
    if constexpr (sh == Shading::None) {
        return v;
    } else if constexpr (sh == Shading::Tint) {
        return scale255x2(v, mul16);
    } else {
        const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xff), 0xff);
        return _mm256_add_epi16(scale255x2(v, mul16), scale255x2(a, alpha16)); // packing saturates
    }
}
// Premultiplied s16 over the pixels d16, both unpacked to 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i over16x2(__m256i d16, __m256i s16) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xff), 0xff);
    return _mm256_add_epi16(s16, scale255x2(d16, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
}
// Eight texels of an unscaled copy at a time over [x, x1), the SSE2 loop's arithmetic (same
// bits); returns where it stopped. Opaque white texels shade to `white`, drawn as a flat fill.
template <Shading sh>
__attribute__((target("avx2"))) int blitOverAvx2(const std::uint32_t* s, std::uint32_t* d, int x, int x1,
                                                 const Shade& k, std::uint32_t white) {
    const __m256i z = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
    const __m256i mod16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(k.mul)), z);
    const __m256i alpha16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(k.alphaMul)), z);
    const __m256i white32 = _mm256_set1_epi32(int(white));
    const __m256i white16 = _mm256_unpacklo_epi8(white32, z);
    const __m256i whiteIa = _mm256_set1_epi16(short(255u - (white >> 24)));
    const bool whiteOpaque = (white >> 24) == 255u;
    for (; x + 8 <= x1; x += 8, s += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        if (_mm256_testz_si256(sv, sv)) continue;
        __m256i* p = reinterpret_cast<__m256i*>(d + x);
        if (_mm256_testc_si256(sv, ones)) { // every texel opaque white
            if (whiteOpaque) {
                _mm256_storeu_si256(p, white32);
            } else {
                const __m256i dv = _mm256_loadu_si256(p);
                const __m256i lo =
                    _mm256_add_epi16(white16, scale255x2(_mm256_unpacklo_epi8(dv, z), whiteIa));
                const __m256i hi =
                    _mm256_add_epi16(white16, scale255x2(_mm256_unpackhi_epi8(dv, z), whiteIa));
                _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
            }
            continue;
        }
        __m256i slo = _mm256_unpacklo_epi8(sv, z), shi = _mm256_unpackhi_epi8(sv, z);
        if constexpr (sh != Shading::None) {
            const __m256i shaded =
                _mm256_packus_epi16(shade16x2<sh>(slo, mod16, alpha16), shade16x2<sh>(shi, mod16, alpha16));
            slo = _mm256_unpacklo_epi8(shaded, z);
            shi = _mm256_unpackhi_epi8(shaded, z);
        }
        const __m256i dv = _mm256_loadu_si256(p);
        const __m256i lo = over16x2(_mm256_unpacklo_epi8(dv, z), slo);
        const __m256i hi = over16x2(_mm256_unpackhi_epi8(dv, z), shi);
        _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
    }
    return x;
}
// blend4 on eight pixels.
template <Op op, Shading sh>
__attribute__((target("avx2"))) inline __m256i blend8(__m256i d, __m256i s, __m256i ceiling) {
    if constexpr (op == Op::Over) {
        const __m256i z = _mm256_setzero_si256();
        const __m256i lo = over16x2(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z));
        const __m256i hi = over16x2(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z));
        return _mm256_packus_epi16(lo, hi);
    } else {
        const __m256i v = _mm256_adds_epu8(d, s);
        if constexpr (sh == Shading::Veiled) return _mm256_min_epu8(v, ceiling);
        return v;
    }
}
// blend8 as the loop of four pixels has it: a four whose taps (or'd in `any`) are all
// clear is left as it was, which an added draw under a veil must keep too (its
// ceiling would otherwise clip pixels it does not touch).
template <Op op, Shading sh>
__attribute__((target("avx2"))) inline __m256i blendHalves(__m256i d, __m256i s, __m256i ceiling,
                                                           __m256i any) {
    const __m256i v = blend8<op, sh>(d, s, ceiling);
    if constexpr (op == Op::Add && sh == Shading::Veiled) {
        const __m128i lo = _mm256_castsi256_si128(any), hi = _mm256_extracti128_si256(any, 1);
        const int keep = (_mm_testz_si128(lo, lo) ? 0x0f : 0) | (_mm_testz_si128(hi, hi) ? 0xf0 : 0);
        if (keep == 0xff) return d;
        if (keep == 0x0f) return _mm256_blend_epi32(v, d, 0x0f);
        if (keep == 0xf0) return _mm256_blend_epi32(v, d, 0xf0);
    }
    return v;
}
// The low or high half of each 128-bit lane's bytes, in 16-bit lanes.
template <bool high> __attribute__((target("avx2"))) inline __m256i widen(__m256i v) {
    if constexpr (high)
        return _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
    else
        return _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
}
// Those halves of four taps, weighted and summed, over 256.
template <bool high>
__attribute__((target("avx2"))) inline __m256i mix4(__m256i a, __m256i b, __m256i c, __m256i e, __m256i v00,
                                                    __m256i v10, __m256i v01, __m256i v11) {
    __m256i v = _mm256_mullo_epi16(widen<high>(a), v00);
    v = _mm256_add_epi16(v, _mm256_mullo_epi16(widen<high>(b), v10));
    v = _mm256_add_epi16(v, _mm256_mullo_epi16(widen<high>(c), v01));
    v = _mm256_add_epi16(v, _mm256_mullo_epi16(widen<high>(e), v11));
    return _mm256_srli_epi16(v, 8);
}
// Each pixel's 8-bit weight in the four 16-bit lanes of its channels, for the pixels
// the low or high half of an unpacking holds.
template <bool high> __attribute__((target("avx2"))) inline __m256i spread8(__m256i f) {
    const __m256i v = high ? _mm256_unpackhi_epi32(f, f) : _mm256_unpacklo_epi32(f, f);
    return _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
}
// Those halves of eight pixels' taps a (x, y), b (x + 1, y), c (x, y + 1), d (x + 1, y + 1)
// mixed by the weights fx, fy of the second of each pair, over 256 each way.
template <bool high>
__attribute__((target("avx2"))) inline __m256i bilinear8(__m256i a, __m256i b, __m256i c, __m256i d,
                                                         __m256i fxs, __m256i fys) {
    const __m256i full = _mm256_set1_epi16(256);
    const __m256i fx = spread8<high>(fxs), fy = spread8<high>(fys);
    const __m256i gx = _mm256_sub_epi16(full, fx), gy = _mm256_sub_epi16(full, fy);
    const __m256i top = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(widen<high>(a), gx), _mm256_mullo_epi16(widen<high>(b), fx)), 8);
    const __m256i bottom = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(widen<high>(c), gx), _mm256_mullo_epi16(widen<high>(d), fx)), 8);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(top, gy), _mm256_mullo_epi16(bottom, fy)),
                             8);
}
// Four pixels' taps at texels at[i] and the next, each pair in one 8-byte load.
__attribute__((target("avx2"))) inline __m256i tapPairs(const std::uint32_t* tex, const int* at) {
    std::int64_t v[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy(&v[k], tex + at[k], 8);
    return _mm256_setr_epi64x(v[0], v[1], v[2], v[3]);
}
// Of the pairs [x0 y0 x1 y1 | x2 y2 x3 y3] and [x4 y4 ... x7 y7], the firsts or the seconds
// in order.
template <bool second> __attribute__((target("avx2"))) inline __m256i ofPairs(__m256i p, __m256i q) {
    const __m256 v = _mm256_shuffle_ps(_mm256_castsi256_ps(p), _mm256_castsi256_ps(q), second ? 0xdd : 0x88);
    return _mm256_permute4x64_epi64(_mm256_castps_si256(v), 0xd8);
}
// Eight pixels at a time of a row of art scaled or turned, the same arithmetic as the
// SSE2 loop (so the same bits), the taps gathered; X and Y (16.16 texel coordinates of
// pixel x) move on with it. Returns where it stopped.
template <Op op, Shading sh>
__attribute__((target("avx2"))) int texelRowAvx2(const std::uint32_t* tex, int stride, std::uint32_t* row,
                                                 int x, int xb, std::int32_t& X, std::int32_t& Y,
                                                 std::int32_t dX, std::int32_t dY, std::int32_t xLimit,
                                                 std::int32_t yLimit, const Shade& k) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i mod16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(k.mul)), z);
    const __m256i alpha16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(k.alphaMul)), z);
    const __m256i ceiling = _mm256_set1_epi32(int(k.ceiling));
    const __m256i xLim = _mm256_set1_epi32(xLimit), yLim = _mm256_set1_epi32(yLimit);
    const __m256i strideMul = _mm256_set1_epi32(stride << 16 | 1), byte = _mm256_set1_epi32(0xff);
    const __m256i high16 = _mm256_set1_epi32(int(0xffff0000u));
    for (; x + 8 <= xb; x += 8, X += 8 * dX, Y += 8 * dY) {
        const __m256i Xv = _mm256_setr_epi32(X, X + dX, X + 2 * dX, X + 3 * dX, X + 4 * dX, X + 5 * dX,
                                             X + 6 * dX, X + 7 * dX);
        const __m256i Yv = _mm256_setr_epi32(Y, Y + dY, Y + 2 * dY, Y + 3 * dY, Y + 4 * dY, Y + 5 * dY,
                                             Y + 6 * dY, Y + 7 * dY);
        const __m256i cx = _mm256_min_epi32(_mm256_max_epi32(Xv, z), xLim);
        const __m256i cy = _mm256_min_epi32(_mm256_max_epi32(Yv, z), yLim);
        // Texel index x + y * stride from the integer parts (both under 32768).
        const __m256i idx = _mm256_madd_epi16(
            _mm256_or_si256(_mm256_srli_epi32(cx, 16), _mm256_and_si256(cy, high16)), strideMul);
        // Each pixel's two taps of a row in one 8-byte load, then split: a handful of loads
        // where gathering every tap on its own takes several times as long.
        alignas(32) int at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), idx);
        const __m256i ab0 = tapPairs(tex, at), ab1 = tapPairs(tex, at + 4);
        const __m256i cd0 = tapPairs(tex + stride, at), cd1 = tapPairs(tex + stride, at + 4);
        const __m256i a = ofPairs<false>(ab0, ab1), b = ofPairs<true>(ab0, ab1);
        const __m256i c = ofPairs<false>(cd0, cd1), d = ofPairs<true>(cd0, cd1);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any)) continue;
        const __m256i fxs = _mm256_and_si256(_mm256_srli_epi32(cx, 8), byte);
        const __m256i fys = _mm256_and_si256(_mm256_srli_epi32(cy, 8), byte);
        const __m256i sv =
            _mm256_packus_epi16(shade16x2<sh>(bilinear8<false>(a, b, c, d, fxs, fys), mod16, alpha16),
                                shade16x2<sh>(bilinear8<true>(a, b, c, d, fxs, fys), mod16, alpha16));
        __m256i* p = reinterpret_cast<__m256i*>(row + x);
        _mm256_storeu_si256(p, blendHalves<op, sh>(_mm256_loadu_si256(p), sv, ceiling, any));
    }
    return x;
}
// Eight pixels at a time of a row of art placed unscaled between pixels, the same
// arithmetic as the SSE2 loop (so the same bits): every pixel mixes the same four
// neighbours, rows r0 and r1 from texel 0, with weights w (00, 10, 01, 11).
template <Op op, Shading sh>
__attribute__((target("avx2"))) int placeRowAvx2(const std::uint32_t* r0, const std::uint32_t* r1,
                                                 std::uint32_t* d, int x, int x1, const std::uint32_t* w,
                                                 const Shade& k) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i v00 = _mm256_set1_epi16(short(w[0])), v10 = _mm256_set1_epi16(short(w[1])),
                  v01 = _mm256_set1_epi16(short(w[2])), v11 = _mm256_set1_epi16(short(w[3]));
    const __m256i mod16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(k.mul)), z);
    const __m256i alpha16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(k.alphaMul)), z);
    const __m256i ceiling = _mm256_set1_epi32(int(k.ceiling));
    const int from = x;
    for (; x + 8 <= x1; x += 8) {
        const int i = x - from;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + i + 1));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + i + 1));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, e));
        if (_mm256_testz_si256(any, any)) continue;
        const __m256i sv =
            _mm256_packus_epi16(shade16x2<sh>(mix4<false>(a, b, c, e, v00, v10, v01, v11), mod16, alpha16),
                                shade16x2<sh>(mix4<true>(a, b, c, e, v00, v10, v01, v11), mod16, alpha16));
        __m256i* p = reinterpret_cast<__m256i*>(d + x);
        _mm256_storeu_si256(p, blendHalves<op, sh>(_mm256_loadu_si256(p), sv, ceiling, any));
    }
    return x;
}
#endif

// One colour over [x0, x1) of a row; ia = 255 - its alpha.
void fillSpan(std::uint32_t* row, int x0, int x1, std::uint32_t premul, std::uint32_t ia) {
    if (ia == 0) {
        // The window's background every frame: wide stores, not a word at a time.
#if defined(VL_SOFT_AVX2)
        if (HAS_AVX2) x0 = storeSpanAvx2(row, x0, x1, premul);
#endif
#if defined(__SSE2__)
        const __m128i v = _mm_set1_epi32(int(premul));
        for (; x0 + 8 <= x1; x0 += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x0), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x0 + 4), v);
        }
#endif
        std::fill(row + x0, row + x1, premul);
        return;
    }
#if defined(VL_SOFT_AVX2)
    if (HAS_AVX2) x0 = fillSpanAvx2(row, x0, x1, premul, ia);
#endif
#if defined(__SSE2__)
    {
        const __m128i z = _mm_setzero_si128();
        const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(premul)), z);
        const __m128i ia16 = _mm_set1_epi16(short(ia));
        for (; x0 + 4 <= x1; x0 += 4) {
            __m128i* p = reinterpret_cast<__m128i*>(row + x0);
            const __m128i d = _mm_loadu_si128(p);
            const __m128i lo = _mm_add_epi16(s16, scale255(_mm_unpacklo_epi8(d, z), ia16));
            const __m128i hi = _mm_add_epi16(s16, scale255(_mm_unpackhi_epi8(d, z), ia16));
            _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
        }
    }
#endif
    for (int x = x0; x < x1; ++x) {
        const std::uint32_t d = row[x];
        std::uint32_t rb = (d & RB) * ia + 0x00800080u;
        rb = ((rb + ((rb >> 8) & RB)) >> 8) & RB;
        std::uint32_t ag = ((d >> 8) & RB) * ia + 0x00800080u;
        ag = (ag + ((ag >> 8) & RB)) & ~RB;
        row[x] = premul + (rb | ag);
    }
}

// Rounding without a library call; the values are screen coordinates, clamped.
inline int ifloor(float v) {
    v = std::clamp(v, -1e8f, 1e8f);
    const int i = static_cast<int>(v);
    return i - (v < float(i) ? 1 : 0);
}
inline int iceil(float v) { return -ifloor(-v); }
inline std::int32_t fixed16(float v) { return static_cast<std::int32_t>(ifloor(v * 65536.0f + 0.5f)); }

// Rows whose pixel centres lie in [y0, y1), inside the clip.
void rowRange(const Target& t, float y0, float y1, int& first, int& end) {
    first = std::max(t.clipY0, iceil(y0 - 0.5f));
    end = std::min(t.clipY1, iceil(y1 - 0.5f));
}

// The edges of a convex polygon, top end first, so that an edge two polygons share
// crosses every row at the same x in both.
struct Edges {
    struct Edge {
        float topY, bottomY, topX, slope;
    };
    Edge e[4];
    int n = 0;
    Edges(const Vec2* v, int count) {
        for (int i = 0; i < count; ++i) {
            Vec2 p = v[i], q = v[(i + 1) % count];
            if (p.y == q.y) continue;
            if (p.y > q.y) std::swap(p, q);
            e[n++] = {p.y, q.y, p.x, (q.x - p.x) / (q.y - p.y)};
        }
    }
    // The leftmost and rightmost crossings of the row through yc; false if none.
    bool span(float yc, float& xl, float& xr) const {
        xl = 1e30f;
        xr = -1e30f;
        for (int i = 0; i < n; ++i) {
            if (yc < e[i].topY || yc >= e[i].bottomY) continue;
            const float x = e[i].topX + (yc - e[i].topY) * e[i].slope;
            xl = std::min(xl, x);
            xr = std::max(xr, x);
        }
        return xl <= xr;
    }
};

// Every texel shaded by k (tinted by the draw's colour, the veil folded in) on the way.
template <Op op, Shading sh>
void drawTexelsOp(const Target& t, const Texels& img, Vec2 o, Vec2 ex, Vec2 ey, const Shade& k) {
    // Screen to texel: the inverse of p = o + (u / w) ex + (v / h) ey.
    const Vec2 cu = ex * (1.0f / float(img.w)), cv = ey * (1.0f / float(img.h));
    const float det = cu.x * cv.y - cu.y * cv.x;
    if (std::fabs(det) < 1e-6f) return;
    const float iux = cv.y / det, iuy = -cv.x / det; // du/dx, du/dy
    const float ivx = -cu.y / det, ivy = cu.x / det; // dv/dx, dv/dy
    // Half a texel more on every side: the transparent border fades the edges in.
    const Vec2 c[4] = {o + cu * -0.5f + cv * -0.5f, o + cu * (img.w + 0.5f) + cv * -0.5f,
                       o + cu * (img.w + 0.5f) + cv * (img.h + 0.5f), o + cu * -0.5f + cv * (img.h + 0.5f)};
    float ymin = c[0].y, ymax = c[0].y;
    for (const Vec2& p : c) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    int y0, y1;
    rowRange(t, ymin, ymax, y0, y1);
    if (y0 >= y1) return;
    const Edges edges(c, 4);
    const int stride = img.stride();
    const std::int32_t xLimit = ((img.w + 1) << 16) - 1, yLimit = ((img.h + 1) << 16) - 1;
    const std::int32_t dX = fixed16(iux), dY = fixed16(ivx);
    const std::uint32_t* tex = img.px.data();
    for (int y = y0; y < y1; ++y) {
        const float yc = float(y) + 0.5f;
        float xl, xr;
        if (!edges.span(yc, xl, xr)) continue;
        const int xa = std::max(t.clipX0, iceil(xl - 0.5f));
        const int xb = std::min(t.clipX1, ifloor(xr - 0.5f) + 1);
        if (xa >= xb) continue;
        // Bilinear taps sit half a texel back; the border shifts everything by one.
        const float px = float(xa) + 0.5f - o.x, py = yc - o.y;
        std::int32_t X = fixed16(px * iux + py * iuy + 0.5f);
        std::int32_t Y = fixed16(px * ivx + py * ivy + 0.5f);
        std::uint32_t* row = t.row(y);
        int x = xa;
#if defined(VL_SOFT_AVX2)
        if (HAS_AVX2) x = texelRowAvx2<op, sh>(tex, stride, row, x, xb, X, Y, dX, dY, xLimit, yLimit, k);
#endif
#if defined(__SSE2__)
        // Four pixels at a time: coordinates and weights in vectors, taps fetched one
        // by one (kept in registers: building vectors through memory stalls).
        const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi16(256);
        const __m128i dX4 = _mm_set1_epi32(dX * 4), dY4 = _mm_set1_epi32(dY * 4);
        const __m128i mod16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(k.mul)), z);
        const __m128i alpha16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(k.alphaMul)), z);
        const __m128i ceiling = _mm_set1_epi32(int(k.ceiling));
        const __m128i xLim = _mm_set1_epi32(xLimit), yLim = _mm_set1_epi32(yLimit);
        const __m128i strideMul = _mm_set1_epi32(stride << 16 | 1);
        __m128i Xv = _mm_set_epi32(X + 3 * dX, X + 2 * dX, X + dX, X);
        __m128i Yv = _mm_set_epi32(Y + 3 * dY, Y + 2 * dY, Y + dY, Y);
        auto clampV = [&](__m128i v, __m128i lim) {
            v = _mm_andnot_si128(_mm_cmpgt_epi32(z, v), v);
            const __m128i over = _mm_cmpgt_epi32(v, lim);
            return _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, lim));
        };
        auto spread = [](__m128i f, bool high) { // 16-bit weights, each pixel's in its four lanes
            const __m128i v = high ? _mm_unpackhi_epi32(f, f) : _mm_unpacklo_epi32(f, f);
            return _mm_or_si128(v, _mm_slli_epi32(v, 16));
        };
        for (; x + 4 <= xb; x += 4, X += 4 * dX, Y += 4 * dY) {
            const __m128i cx = clampV(Xv, xLim), cy = clampV(Yv, yLim);
            Xv = _mm_add_epi32(Xv, dX4);
            Yv = _mm_add_epi32(Yv, dY4);
            // Texel index x + y * stride from the integer parts (both under 32768).
            const __m128i xy =
                _mm_or_si128(_mm_srli_epi32(cx, 16), _mm_and_si128(cy, _mm_set1_epi32(0xffff0000)));
            const __m128i idx = _mm_madd_epi16(xy, strideMul);
            const int i0 = _mm_cvtsi128_si32(idx), i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(idx, 0x55)),
                      i2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(idx, 0xaa)),
                      i3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(idx, 0xff));
            const std::uint32_t *p0 = tex + i0, *p1 = tex + i1, *p2 = tex + i2, *p3 = tex + i3;
            const __m128i a = _mm_set_epi32(int(p3[0]), int(p2[0]), int(p1[0]), int(p0[0]));
            const __m128i b = _mm_set_epi32(int(p3[1]), int(p2[1]), int(p1[1]), int(p0[1]));
            const __m128i c =
                _mm_set_epi32(int(p3[stride]), int(p2[stride]), int(p1[stride]), int(p0[stride]));
            const __m128i d = _mm_set_epi32(int(p3[stride + 1]), int(p2[stride + 1]), int(p1[stride + 1]),
                                            int(p0[stride + 1]));
            const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, z)) == 0xffff) continue;
            const __m128i fxs = _mm_and_si128(_mm_srli_epi32(cx, 8), _mm_set1_epi32(0xff));
            const __m128i fys = _mm_and_si128(_mm_srli_epi32(cy, 8), _mm_set1_epi32(0xff));
            auto half = [&](bool high) {
                auto unpack = [&](__m128i v, __m128i zero) {
                    return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
                };
                const __m128i fx = spread(fxs, high), fy = spread(fys, high);
                const __m128i gx = _mm_sub_epi16(full, fx), gy = _mm_sub_epi16(full, fy);
                const __m128i top = _mm_srli_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(unpack(a, z), gx), _mm_mullo_epi16(unpack(b, z), fx)), 8);
                const __m128i bottom = _mm_srli_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(unpack(c, z), gx), _mm_mullo_epi16(unpack(d, z), fx)), 8);
                return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, gy), _mm_mullo_epi16(bottom, fy)),
                                      8);
            };
            const __m128i sv = _mm_packus_epi16(shade16<sh>(half(false), mod16, alpha16),
                                                shade16<sh>(half(true), mod16, alpha16));
            __m128i* q = reinterpret_cast<__m128i*>(row + x);
            _mm_storeu_si128(q, blend4<op, sh>(_mm_loadu_si128(q), sv, ceiling));
        }
#endif
        for (; x < xb; ++x, X += dX, Y += dY) {
            const std::int32_t cx = std::clamp<std::int32_t>(X, 0, xLimit);
            const std::int32_t cy = std::clamp<std::int32_t>(Y, 0, yLimit);
            const std::uint32_t* p = tex + size_t(cy >> 16) * size_t(stride) + size_t(cx >> 16);
            const std::uint32_t a = p[0], b = p[1], cc = p[stride], d = p[stride + 1];
            if ((a | b | cc | d) == 0) continue;
            const std::uint32_t fx = (std::uint32_t(cx) >> 8) & 0xffu, fy = (std::uint32_t(cy) >> 8) & 0xffu;
            const std::uint32_t s = shadeTexel<sh>(lerp(lerp(a, b, fx), lerp(cc, d, fx), fy), k);
            row[x] = blendPixel<op, sh>(row[x], s, k);
        }
    }
}

template <Op op, Shading shading>
void blitOp(const Target& t, const Texels& img, int sx, int sy, int sw, int sh, int dx, int dy,
            const Shade& k) {
    int x0 = std::max(dx, t.clipX0), y0 = std::max(dy, t.clipY0);
    int x1 = std::min(dx + sw, t.clipX1), y1 = std::min(dy + sh, t.clipY1);
    const int stride = img.stride();
    [[maybe_unused]] const std::uint32_t white = shadeTexel<shading>(UNMODULATED, k);
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* s =
            img.px.data() + size_t(sy + y - dy + 1) * size_t(stride) + size_t(sx + x0 - dx + 1);
        std::uint32_t* d = t.row(y);
        int x = x0;
#if defined(__SSE2__)
        // Four at a time (text and the cards' corners): over4 gives the same bits as over,
        // an opaque texel its own value and a clear one the pixel unchanged; the tint the
        // same bits as modulate, as in the scaled path.
        if constexpr (op == Op::Over) {
#if defined(VL_SOFT_AVX2)
            if (HAS_AVX2) {
                const int from = x;
                x = blitOverAvx2<shading>(s, d, x, x1, k, white);
                s += x - from;
            }
#endif
            const __m128i z = _mm_setzero_si128();
            const __m128i mod16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(k.mul)), z);
            const __m128i alpha16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(k.alphaMul)), z);
            for (; x + 4 <= x1; x += 4, s += 4) {
                __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, z)) == 0xffff) continue;
                if constexpr (shading != Shading::None)
                    sv = _mm_packus_epi16(shade16<shading>(_mm_unpacklo_epi8(sv, z), mod16, alpha16),
                                          shade16<shading>(_mm_unpackhi_epi8(sv, z), mod16, alpha16));
                __m128i* p = reinterpret_cast<__m128i*>(d + x);
                _mm_storeu_si128(p, over4(_mm_loadu_si128(p), sv));
            }
        }
#endif
        for (; x < x1; ++x, ++s) {
            std::uint32_t v = *s;
            if (v == 0) continue;
            v = shadeTexel<shading>(v, k);
            if constexpr (op == Op::Over)
                d[x] = (v >> 24) == 255u ? v : over(d[x], v);
            else
                d[x] = blendPixel<op, shading>(d[x], v, k);
        }
    }
}

// Four taps of two rows weighted w00, w10 (row 0) and w01, w11 (row 1), summing to 256.
inline std::uint32_t taps(const std::uint32_t* r0, const std::uint32_t* r1, std::uint32_t w00,
                          std::uint32_t w10, std::uint32_t w01, std::uint32_t w11) {
    const std::uint32_t rb =
        (((r0[0] & RB) * w00 + (r0[1] & RB) * w10 + (r1[0] & RB) * w01 + (r1[1] & RB) * w11) >> 8) & RB;
    const std::uint32_t ag = (((r0[0] >> 8) & RB) * w00 + ((r0[1] >> 8) & RB) * w10 +
                              ((r1[0] >> 8) & RB) * w01 + ((r1[1] >> 8) & RB) * w11) &
                             ~RB;
    return rb | ag;
}

template <Op op, Shading sh>
void placeOp(const Target& t, const Texels& img, int n, int m, std::uint32_t fx, std::uint32_t fy,
             const Shade& k) {
    // Pixel x takes texels i0 = x - n + cx and the next, the second weighted fx / 256.
    const int cx = fx ? 0 : 1, cy = fy ? 0 : 1;
    const int stride = img.stride();
    const int x0 = std::max(t.clipX0, n - cx), x1 = std::min(t.clipX1, n - cx + stride - 1);
    const int y0 = std::max(t.clipY0, m - cy), y1 = std::min(t.clipY1, m - cy + img.h + 1);
    if (x0 >= x1 || y0 >= y1) return;
    const std::uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8, w10 = (fx * (256 - fy)) >> 8,
                        w01 = ((256 - fx) * fy) >> 8, w11 = 256 - w00 - w10 - w01;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    const __m128i v00 = _mm_set1_epi16(short(w00)), v10 = _mm_set1_epi16(short(w10)),
                  v01 = _mm_set1_epi16(short(w01)), v11 = _mm_set1_epi16(short(w11));
    const __m128i mod16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(k.mul)), z);
    const __m128i alpha16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(k.alphaMul)), z);
    const __m128i ceiling = _mm_set1_epi32(int(k.ceiling));
#endif
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* r0 = img.px.data() + size_t(y - m + cy) * size_t(stride) + size_t(x0 - n + cx);
        const std::uint32_t* r1 = r0 + stride;
        std::uint32_t* d = t.row(y);
        int x = x0;
#if defined(VL_SOFT_AVX2)
        if (HAS_AVX2) {
            const std::uint32_t w[4] = {w00, w10, w01, w11};
            x = placeRowAvx2<op, sh>(r0, r1, d, x, x1, w, k);
            r0 += x - x0;
            r1 += x - x0;
        }
#endif
#if defined(__SSE2__)
        for (; x + 4 <= x1; x += 4, r0 += 4, r1 += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 1));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1));
            const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 1));
            const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, z)) == 0xffff) continue;
            auto mix = [&](bool high) {
                auto unpack = [&](__m128i v) {
                    return high ? _mm_unpackhi_epi8(v, z) : _mm_unpacklo_epi8(v, z);
                };
                __m128i v = _mm_mullo_epi16(unpack(a), v00);
                v = _mm_add_epi16(v, _mm_mullo_epi16(unpack(b), v10));
                v = _mm_add_epi16(v, _mm_mullo_epi16(unpack(c), v01));
                v = _mm_add_epi16(v, _mm_mullo_epi16(unpack(e), v11));
                return _mm_srli_epi16(v, 8);
            };
            const __m128i s = _mm_packus_epi16(shade16<sh>(mix(false), mod16, alpha16),
                                               shade16<sh>(mix(true), mod16, alpha16));
            __m128i* p = reinterpret_cast<__m128i*>(d + x);
            _mm_storeu_si128(p, blend4<op, sh>(_mm_loadu_si128(p), s, ceiling));
        }
#endif
        for (; x < x1; ++x, ++r0, ++r1) {
            if ((r0[0] | r0[1] | r1[0] | r1[1]) == 0) continue;
            const std::uint32_t v = shadeTexel<sh>(taps(r0, r1, w00, w10, w01, w11), k);
            d[x] = blendPixel<op, sh>(d[x], v, k);
        }
    }
}

// Calls f with the blend and the shading as constants and the shading's words: an
// opaque white modulation leaves every texel as it is, and is skipped; a veil shades
// every texel.
template <typename F> void dispatch(const Target& t, Op op, std::uint32_t mod, F&& f) {
    const Shade k = shadeOf(t, op, mod);
    const Shading sh = (t.veil >> 24) ? Shading::Veiled : mod != UNMODULATED ? Shading::Tint : Shading::None;
    auto with = [&]<Op o>() {
        if (sh == Shading::Veiled)
            f.template operator()<o, Shading::Veiled>(k);
        else if (sh == Shading::Tint)
            f.template operator()<o, Shading::Tint>(k);
        else
            f.template operator()<o, Shading::None>(k);
    };
    if (op == Op::Over)
        with.template operator()<Op::Over>();
    else
        with.template operator()<Op::Add>();
}

} // namespace

void placeTexels(const Target& t, const Texels& img, Vec2 o, Op op, std::uint32_t mod) {
    if (!t.ok() || img.w <= 0 || img.h <= 0 || !(std::fabs(o.x) < 1e6f) || !(std::fabs(o.y) < 1e6f)) return;
    if (mod == 0) return;
    int n = ifloor(o.x), m = ifloor(o.y);
    int f = ifloor((o.x - float(n)) * 256.0f + 0.5f);
    int g = ifloor((o.y - float(m)) * 256.0f + 0.5f);
    if (f == 256) {
        ++n;
        f = 0;
    }
    if (g == 256) {
        ++m;
        g = 0;
    }
    if (f == 0 && g == 0) {
        blitTexels(t, img, 0, 0, img.w, img.h, n, m, op, mod);
        return;
    }
    // Art a fraction f right of pixel n weighs its left texel's neighbour by 1 - f.
    const std::uint32_t fx = f ? std::uint32_t(256 - f) : 0u, fy = g ? std::uint32_t(256 - g) : 0u;
    dispatch(t, op, mod, [&]<Op o, Shading sh>(const Shade& k) { placeOp<o, sh>(t, img, n, m, fx, fy, k); });
}

std::uint32_t premultiplied(Color c, bool redLow) {
    const std::uint32_t a = to8(c.a);
    return pack(mul255(to8(c.r), a), mul255(to8(c.g), a), mul255(to8(c.b), a), a, redLow);
}

void drawTexelsModulated(const Target& t, const Texels& img, Vec2 o, Vec2 ex, Vec2 ey, std::uint32_t premul) {
    if ((premul >> 24) == 0) return;
    // Text mostly lands unscaled on whole pixels: drawTexels copies it then.
    drawTexels(t, img, o, ex, ey, Op::Over, premul);
}

void texelsFromArgb(const std::uint32_t* px, int w, int h, int stride, bool redLow, Texels& out) {
    out.w = w;
    out.h = h;
    out.px.assign(size_t(w + 2) * size_t(h + 2), 0u);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* s = px + size_t(y) * size_t(stride);
        std::uint32_t* d = out.px.data() + size_t(y + 1) * size_t(w + 2) + 1;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = s[x], a = v >> 24;
            if (a == 0) continue;
            d[x] = pack(mul255((v >> 16) & 0xffu, a), mul255((v >> 8) & 0xffu, a), mul255(v & 0xffu, a), a,
                        redLow);
        }
    }
}

void premultipliedTexels(const Image& art, bool redLow, Texels& out) {
    out.w = art.w;
    out.h = art.h;
    out.px.assign(size_t(art.w + 2) * size_t(art.h + 2), 0u);
    if (art.channels != 4) return;
    for (int y = 0; y < art.h; ++y) {
        const std::uint8_t* s = art.at(0, y);
        std::uint32_t* d = out.px.data() + size_t(y + 1) * size_t(art.w + 2) + 1;
        for (int x = 0; x < art.w; ++x, s += 4) {
            const std::uint32_t a = s[3];
            if (a == 0) continue;
            d[x] = pack(mul255(s[0], a), mul255(s[1], a), mul255(s[2], a), a, redLow);
        }
    }
}

Texels tintedTexels(const Image& art, Color tint, bool redLow) {
    Texels out;
    out.w = art.w;
    out.h = art.h;
    out.px.assign(size_t(art.w + 2) * size_t(art.h + 2), 0u);
    if (art.channels != 4) return out;
    const std::uint32_t tr = to8(tint.r), tg = to8(tint.g), tb = to8(tint.b), ta = to8(tint.a);
    for (int y = 0; y < art.h; ++y) {
        const std::uint8_t* s = art.at(0, y);
        std::uint32_t* d = out.px.data() + size_t(y + 1) * size_t(art.w + 2) + 1;
        for (int x = 0; x < art.w; ++x, s += 4) {
            const std::uint32_t a = mul255(s[3], ta);
            if (a == 0) continue;
            d[x] = pack(mul255(mul255(s[0], tr), a), mul255(mul255(s[1], tg), a), mul255(mul255(s[2], tb), a),
                        a, redLow);
        }
    }
    return out;
}

void drawTexels(const Target& t, const Texels& img, Vec2 o, Vec2 ex, Vec2 ey, Op op, std::uint32_t mod) {
    if (!t.ok() || img.w <= 0 || img.h <= 0 || mod == 0) return;
    // Unscaled and upright: every pixel mixes the same four neighbours.
    if (ex.x == float(img.w) && ex.y == 0 && ey.x == 0 && ey.y == float(img.h)) {
        placeTexels(t, img, o, op, mod);
        return;
    }
    dispatch(t, op, mod,
             [&]<Op p, Shading sh>(const Shade& k) { drawTexelsOp<p, sh>(t, img, o, ex, ey, k); });
}

void blitTexels(const Target& t, const Texels& img, int sx, int sy, int sw, int sh, int dx, int dy, Op op,
                std::uint32_t mod) {
    if (!t.ok() || mod == 0) return;
    // Keep to the image.
    if (sx < 0) {
        dx -= sx;
        sw += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        sh += sy;
        sy = 0;
    }
    sw = std::min(sw, img.w - sx);
    sh = std::min(sh, img.h - sy);
    if (sw <= 0 || sh <= 0) return;
    dispatch(t, op, mod, [&]<Op o, Shading shading>(const Shade& k) {
        blitOp<o, shading>(t, img, sx, sy, sw, sh, dx, dy, k);
    });
}

void fillConvex(const Target& t, const Vec2* v, int n, std::uint32_t premul) {
    if (!t.ok() || (premul >> 24) == 0 || n < 3 || n > 4) return;
    float ymin = v[0].y, ymax = v[0].y;
    for (int i = 1; i < n; ++i) {
        ymin = std::min(ymin, v[i].y);
        ymax = std::max(ymax, v[i].y);
    }
    if (!(std::isfinite(ymin) && std::isfinite(ymax))) return;
    int y0, y1;
    rowRange(t, ymin, ymax, y0, y1);
    const Edges edges(v, n);
    premul = veiled(t, premul);
    const std::uint32_t ia = 255u - (premul >> 24);
    for (int y = y0; y < y1; ++y) {
        float xl, xr;
        if (!edges.span(float(y) + 0.5f, xl, xr)) continue;
        const int xa = std::max(t.clipX0, iceil(xl - 0.5f));
        const int xb = std::min(t.clipX1, iceil(xr - 0.5f));
        if (xa < xb) fillSpan(t.row(y), xa, xb, premul, ia);
    }
}

void fillTriangle(const Target& t, Vec2 a, Vec2 b, Vec2 c, std::uint32_t premul) {
    const Vec2 v[3] = {a, b, c};
    fillConvex(t, v, 3, premul);
}

void fillQuad(const Target& t, const Vec2* q, std::uint32_t premul) {
    // Convex when every turn goes the same way; a folded one is two triangles.
    int pos = 0, neg = 0;
    for (int i = 0; i < 4; ++i) {
        const Vec2 a = q[(i + 1) & 3] - q[i], b = q[(i + 2) & 3] - q[(i + 1) & 3];
        const float c = a.x * b.y - a.y * b.x;
        pos += c > 0;
        neg += c < 0;
    }
    if (pos == 0 || neg == 0) {
        fillConvex(t, q, 4, premul);
        return;
    }
    fillTriangle(t, q[0], q[1], q[2], premul);
    fillTriangle(t, q[0], q[2], q[3], premul);
}

void fillRect(const Target& t, int x0, int y0, int x1, int y1, std::uint32_t premul) {
    if (!t.ok() || (premul >> 24) == 0) return;
    x0 = std::max(x0, t.clipX0);
    y0 = std::max(y0, t.clipY0);
    x1 = std::min(x1, t.clipX1);
    y1 = std::min(y1, t.clipY1);
    if (x0 >= x1) return;
    premul = veiled(t, premul);
    const std::uint32_t ia = 255u - (premul >> 24);
    for (int y = y0; y < y1; ++y)
        fillSpan(t.row(y), x0, x1, premul, ia);
}

void clearWithBoxes(const Target& t, int y0, int y1, std::uint32_t background, const OpaqueBox* boxes,
                    int count) {
    if (!t.ok()) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, t.h);
    constexpr int MAX_BOXES = 512;
    if (count > MAX_BOXES) { // more than a grid has: box by box
        Target rows = t;
        rows.clipX0 = 0;
        rows.clipX1 = t.w;
        rows.clipY0 = y0;
        rows.clipY1 = y1;
        fillRect(rows, 0, y0, t.w, y1, background);
        rows.clipX0 = t.clipX0;
        rows.clipX1 = t.clipX1;
        rows.clipY0 = std::max(y0, t.clipY0);
        rows.clipY1 = std::min(y1, t.clipY1);
        for (int i = 0; i < count; ++i)
            fillRect(rows, boxes[i].x0, boxes[i].y0, boxes[i].x1, boxes[i].y1, boxes[i].premul);
        return;
    }
    // A row that only boxes over all the rows drawn here land on (the grid's columns)
    // comes out as every other such row: the first is drawn, the others copy it.
    const int cy0 = std::max(y0, t.clipY0), cy1 = std::min(y1, t.clipY1);
    std::uint32_t colours[MAX_BOXES];
    int partial[MAX_BOXES], partials = 0;
    for (int i = 0; i < count; ++i) {
        colours[i] = veiled(t, boxes[i].premul);
        if (boxes[i].y0 > cy0 || boxes[i].y1 < cy1) partial[partials++] = i;
    }
    background = veiled(t, background);
    const std::uint32_t* common = nullptr;
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = t.row(y);
        if (y < cy0 || y >= cy1) {
            fillSpan(row, 0, t.w, background, 0);
            continue;
        }
        bool alone = true;
        for (int k = 0; k < partials && alone; ++k)
            alone = y < boxes[partial[k]].y0 || y >= boxes[partial[k]].y1;
        if (alone && common) {
            std::copy(common, common + t.w, row);
            continue;
        }
        fillSpan(row, 0, t.w, background, 0);
        for (int i = 0; i < count; ++i) {
            const OpaqueBox& b = boxes[i];
            if (y < b.y0 || y >= b.y1) continue;
            const int x0 = std::max(b.x0, t.clipX0), x1 = std::min(b.x1, t.clipX1);
            if (x0 < x1) std::fill(row + x0, row + x1, colours[i]);
        }
        if (alone) common = row;
    }
}

bool useWideLoops(bool on) {
#if defined(VL_SOFT_AVX2)
    HAS_AVX2 = on && CPU_HAS_AVX2;
    return HAS_AVX2;
#else
    (void)on;
    return false;
#endif
}

} // namespace vl::soft
