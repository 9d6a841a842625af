/*
 * Computes the scale, sizes, step and bar count of a frame from arguments alone, keeping no state
 * between calls.
 */
#include "framework/frame_rules.h"

#include <algorithm>
#include <cmath>

float RenderScaleFor(long option, int viewportWidth, int viewportHeight) {
    switch (option) {
    case 1:
        return 1.0f;
    case 2:
        return 0.75f;
    case 3:
        return 0.5f;
    default: {
        const double pixels = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
        if (pixels <= 1.0)
            return 1.0f;
        // The root is taken because the scale applies to both sides: 5120 x 2880 gives
        // sqrt(0.5625) = 0.75, hence 3840 x 2160.
        const double s = std::sqrt(8294400.0 / pixels);
        return s < 0.92 ? static_cast<float>(s) : 1.0f;
    }
    }
}

int WorkSideUnclamped(int viewportSide, float renderScale) {
    return static_cast<int>(std::lround(static_cast<float>(viewportSide) * renderScale));
}

int WorkSide(int viewportSide, float renderScale) { return std::max(16, WorkSideUnclamped(viewportSide, renderScale)); }

float NextFrameDt(double lastHostTime, double now) {
    // The -1 that FrameClock holds after a restart lands here as "no previous frame".
    if (lastHostTime < 0.0 || lastHostTime >= now)
        return 1.0f / 60.0f;
    const double d = now - lastHostTime;
    if (d < 1.0 / 240.0)
        return 1.0f / 240.0f;
    if (d > 1.0 / 15.0)
        return 1.0f / 15.0f;
    return static_cast<float>(d);
}

float AdvanceBarCounter(float barCounter, float lastBarPhase, float phase) {
    // Going from 0.95 to 0.02 counts a bar, since 0.45 > 0.02; slipping back from 0.6 to 0.3 does
    // not, since 0.1 < 0.3.
    return lastBarPhase - 0.5f > phase ? barCounter + 1.0f : barCounter;
}
