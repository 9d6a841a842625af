#pragma once
// Float read-backs compared to the bit, as llvmpipe draws them. Its rasteriser threads switch flush-to-zero on
// and off from tile to tile (each thread's MXCSR is what it last set), so a value below FLT_MIN (1.2e-38, either
// sign) comes out as itself in one draw and as zero in another draw of the same picture, by which thread drew
// the tile. Every comparison of float targets to the bit takes such values as zero, through this header; every
// other value by its bits (so a NaN equals a NaN of the same bits). No 8-, 10- or 16-bit output holds such a
// value, so what a host is shown is the same to the bit either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The bits a comparison goes by: those of x, or 0 (the bits of +0) when |x| < FLT_MIN.
inline uint32_t DrawnBits(float x) {
    if (std::fabs(x) < FLT_MIN)
        return 0u;
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// x, or 0 when |x| < FLT_MIN: for comparisons with a tolerance, so that a tolerance of 0 means the same bits.
inline float DrawnValue(float x) { return std::fabs(x) < FLT_MIN ? 0.0f : x; }

inline bool SameBits(float a, float b) { return DrawnBits(a) == DrawnBits(b); }

// Channels that differ, counting those one of the two lacks.
inline size_t ChannelsDiffering(const std::vector<float>& a, const std::vector<float>& b) {
    const size_t common = std::min(a.size(), b.size());
    size_t differing = std::max(a.size(), b.size()) - common;
    for (size_t i = 0; i < common; ++i)
        differing += !SameBits(a[i], b[i]);
    return differing;
}

// Channels that differ in their bits only because one of the two is below FLT_MIN, which the comparisons above
// take as zero: for a report of what they let through.
inline size_t ChannelsDifferingOnlyBelowFltMin(const std::vector<float>& a, const std::vector<float>& b) {
    size_t differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differing += std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && SameBits(a[i], b[i]);
    return differing;
}

// For EXPECT_TRUE: the same channels, else how many differ and the first of them.
inline ::testing::AssertionResult SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " channels against " << b.size();
    const size_t differing = ChannelsDiffering(a, b);
    if (differing == 0)
        return ::testing::AssertionSuccess();
    std::string first;
    for (size_t i = 0, shown = 0; i < a.size() && shown < 4; ++i)
        if (!SameBits(a[i], b[i])) {
            char line[160];
            std::snprintf(line, sizeof line, "\n  channel %zu (texel %zu.%c): %.9g against %.9g", i, i / 4,
                          "rgba"[i % 4], static_cast<double>(a[i]), static_cast<double>(b[i]));
            first += line;
            ++shown;
        }
    return ::testing::AssertionFailure() << differing << " of " << a.size() << " channels differ" << first;
}
