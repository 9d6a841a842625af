#pragma once
// Target sizes of the history, state and pre facilities, apart from GL so the rules can be checked alone.
#include <algorithm>
#include <cmath>

#include "sdk/render_target.h"

namespace facility_sizes {

constexpr int kMinSide = 8;
// History and state never hold more than a full-HD picture, whatever the output.
constexpr double kCappedPixels = 1920.0 * 1080.0;
// A pre budget below this would leave nothing worth precomputing.
constexpr double kMinPreBudget = 4096.0;

// Nearest integer of a single-precision side, halves away from zero, at least 8. The upper clamp only keeps
// absurd products representable; the pixel caps bring them down afterwards.
inline int RoundedSide(float side) {
    if (!(side >= static_cast<float>(kMinSide)))
        return kMinSide;
    return static_cast<int>(std::lround(std::min(side, 1.0e9f)));
}

// Shrinks both sides by the same factor until their product fits the budget; truncates, at least 8.
inline TargetSize FitPixelBudget(TargetSize size, double budget) {
    const double pixels = static_cast<double>(size.width) * static_cast<double>(size.height);
    if (pixels <= budget)
        return size;
    const double factor = 1.0 / std::sqrt(pixels / budget);
    return TargetSize{std::max(kMinSide, static_cast<int>(size.width * factor)),
                      std::max(kMinSide, static_cast<int>(size.height * factor))};
}

// The frame's viewport scaled by `scale`, capped at 1920 x 1080 pixels: the history slots and the state pair.
inline TargetSize CappedViewportSize(int viewportWidth, int viewportHeight, float scale) {
    const TargetSize scaled{RoundedSide(static_cast<float>(viewportWidth) * scale),
                            RoundedSide(static_cast<float>(viewportHeight) * scale)};
    return FitPixelBudget(scaled, kCappedPixels);
}

// The pre target: `scale` of the work size, but never under 720 lines when the work is taller than that, and
// the full work size at or below 720 lines; then the pixel budget. A fixed width above 0 wins outright.
// `workHeightUnclamped` is the work height before its raise to at least 16.
inline TargetSize PreTargetSize(int workWidth, int workHeight, int workHeightUnclamped, float scale,
                                double pixelBudget, int fixedWidth, int fixedHeight) {
    if (fixedWidth > 0)
        return TargetSize{fixedWidth, fixedHeight};
    const float workH = static_cast<float>(workHeight);
    float f = scale;
    float h = workH * f;
    if (workHeightUnclamped > 720) {
        if (h < 720.0f) {
            f = 720.0f / workH;
            h = 720.0f;
        }
    } else if (workH > h) {
        f = 1.0f;
        h = workH;
    }
    const TargetSize scaled{RoundedSide(f * static_cast<float>(workWidth)), RoundedSide(h)};
    return FitPixelBudget(scaled, std::max(kMinPreBudget, pixelBudget));
}

}  // namespace facility_sizes
