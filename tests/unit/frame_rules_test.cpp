// The numeric rules of the frame: render scale, work size, frame step, bar counting and field size.
#include <gtest/gtest.h>

#include "analysis/field_size.h"
#include "framework/frame_rules.h"

TEST(FrameRules, RenderScaleAndWorkSize) {
    const struct {
        long option;
        int width, height;
        float scale;
        int workWidth, workHeight;
    } cases[] = {
        {1, 1920, 1080, 1.0f, 1920, 1080},
        {2, 1920, 1080, 0.75f, 1440, 810},
        {3, 1920, 1080, 0.5f, 960, 540},
        {0, 3840, 2160, 1.0f, 3840, 2160},   // "Auto" keeps 4K
        {0, 7680, 4320, 0.5f, 3840, 2160},   // and halves 8K
        {0, 0, 0, 1.0f, 16, 16},             // an empty viewport still gives a drawable work size
        {7, 20, 10, 1.0f, 20, 16},           // unknown options are "Auto"
        {-1, 1920, 1080, 1.0f, 1920, 1080},
        {3, 25, 25, 0.5f, 16, 16},           // 12.5 rounds away from zero to 13, then the floor of 16
    };
    for (const auto& c : cases) {
        const float scale = RenderScaleFor(c.option, c.width, c.height);
        EXPECT_FLOAT_EQ(scale, c.scale) << c.option << " " << c.width << "x" << c.height;
        EXPECT_EQ(WorkSide(c.width, scale), c.workWidth);
        EXPECT_EQ(WorkSide(c.height, scale), c.workHeight);
    }
    // Just above the switch point (s = 0.92) "Auto" starts to scale.
    EXPECT_FLOAT_EQ(RenderScaleFor(0, 4000, 2300), 1.0f);
    EXPECT_LT(RenderScaleFor(0, 4400, 2475), 0.92f);
    EXPECT_EQ(WorkSideUnclamped(25, 0.5f), 13);
}

TEST(FrameRules, FrameStepFollowsTheHostClock) {
    const struct {
        double last, now;
        float dt;
    } cases[] = {
        {-1.0, 5.0, 1.0f / 60.0f},            // first frame
        {5.0, 5.0, 1.0f / 60.0f},             // clock stands still
        {5.0, 4.0, 1.0f / 60.0f},             // clock runs backwards
        {5.0, 6.0, 1.0f / 15.0f},             // a one-second gap
        {5.0, 5.001, 1.0f / 240.0f},          // faster than 240 fps
        {5.0, 5.0 + 1.0 / 30.0, static_cast<float>(1.0 / 30.0)},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(NextFrameDt(c.last, c.now), c.dt) << c.last << " -> " << c.now;
}

TEST(FrameRules, BarCounterAdvancesOnlyWhenThePhaseWraps) {
    EXPECT_EQ(AdvanceBarCounter(3.0f, 0.9f, 0.05f), 4.0f);
    EXPECT_EQ(AdvanceBarCounter(3.0f, 0.6f, 0.2f), 3.0f);   // 0.6 - 0.5 is not above 0.2
    EXPECT_EQ(AdvanceBarCounter(3.0f, 0.2f, 0.6f), 3.0f);
    EXPECT_FLOAT_EQ(AdvanceBarCounter(3.0f, 0.9f, 0.05f) + 0.05f, 4.05f);
}
