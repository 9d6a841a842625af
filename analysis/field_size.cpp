#include "analysis/field_size.h"

#include <algorithm>
#include <climits>
#include <cmath>

int FieldHeightFor(uint32_t viewportWidth, uint32_t viewportHeight) {
    const double width = std::max<uint32_t>(viewportWidth, 1u);
    const double height = std::max<uint32_t>(viewportHeight, 1u);
    // std::round rounds halves away from zero. A very tall record would overflow int; such a height cannot be
    // allocated anyway, so it is only kept representable and the allocation reports the failure.
    const double rows = std::round(kFieldWidth * height / width);
    return static_cast<int>(std::clamp(rows, 16.0, static_cast<double>(INT_MAX)));
}

double SmoothingFloor(float edgeSmooth, float dt) {
    return 1.0 - std::pow(0.9 * static_cast<double>(edgeSmooth), 60.0 * static_cast<double>(dt));
}

double DecayFactor(float motionDecay, float dt) {
    const double base = std::clamp(static_cast<double>(motionDecay), 0.0, 0.999);
    return std::pow(base, 60.0 * static_cast<double>(dt));
}
