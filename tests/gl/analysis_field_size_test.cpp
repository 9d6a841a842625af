#include <gtest/gtest.h>

#include <cmath>

#include "analysis/field_size.h"

namespace {

struct FieldCase {
    uint32_t width, height;
    int expected;
};

TEST(AnalysisFieldSize, HeightFollowsViewportAspect) {
    const FieldCase cases[] = {
        {1920, 1080, 270}, {3840, 2160, 270}, {1080, 1920, 853}, {1024, 768, 360}, {500, 500, 480},
        // 480 * 601 / 960 = 300.5: halves round away from zero, not to even.
        {960, 601, 301},
        // 5 rows would be too few to analyse: raised to 16.
        {10000, 100, 16},
        // An empty record counts as 1 x 1.
        {0, 0, 480}, {0, 2, 960}, {2, 0, 240},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(FieldHeightFor(c.width, c.height), c.expected) << c.width << " x " << c.height;
    EXPECT_EQ(kFieldWidth, 480);
}

TEST(AnalysisFieldSize, AbsurdlyTallViewportStaysRepresentable) {
    EXPECT_GT(FieldHeightFor(1, 4000000000u), 0);
}

TEST(AnalysisFieldSize, SmoothingFloorIsFrameRateIndependent) {
    EXPECT_NEAR(SmoothingFloor(0.8f, 1.f / 60.f), 0.28, 1e-6);
    EXPECT_NEAR(SmoothingFloor(0.8f, 1.f / 30.f), 1.0 - 0.72 * 0.72, 1e-6);  // about 0.4816
    // Two frames at 60 keep as much as one at 30.
    const double keep60 = 1.0 - SmoothingFloor(0.8f, 1.f / 60.f);
    EXPECT_NEAR(keep60 * keep60, 1.0 - SmoothingFloor(0.8f, 1.f / 30.f), 1e-6);
    EXPECT_EQ(SmoothingFloor(0.f, 1.f / 60.f), 1.0);
    EXPECT_NEAR(SmoothingFloor(1.f, 1.f / 60.f), 0.1, 1e-6);
}

TEST(AnalysisFieldSize, DecayFactorIsClampedAndFrameRateIndependent) {
    EXPECT_NEAR(DecayFactor(0.92f, 1.f / 60.f), 0.92, 1e-6);
    EXPECT_NEAR(DecayFactor(0.92f, 1.f / 30.f), 0.92 * 0.92, 1e-6);
    EXPECT_EQ(DecayFactor(0.f, 1.f / 60.f), 0.0);
    EXPECT_EQ(DecayFactor(-0.5f, 1.f / 60.f), 0.0);
    // A full decay of 1 would make trails stick forever.
    EXPECT_NEAR(DecayFactor(1.f, 1.f / 60.f), 0.999, 1e-9);
    EXPECT_NEAR(DecayFactor(5.f, 1.f / 15.f), std::pow(0.999, 4.0), 1e-9);
}

}  // namespace
