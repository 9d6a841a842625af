// Target sizes of the history, state and pre facilities: the rules alone, then as a real frame applies them.
#include <gtest/gtest.h>

#include "analysis/facility_sizes.h"
#include "gl/facilities_rig.h"

namespace {

using namespace facilities_rig;
using facility_sizes::CappedViewportSize;
using facility_sizes::PreTargetSize;

TEST(FacilitySizes, CappedViewportSize) {
    struct Case {
        int width, height;
        float scale;
        TargetSize expected;
    };
    const Case cases[] = {
        {1920, 1080, 0.5f, {960, 540}},
        {1920, 1080, 1.0f, {1920, 1080}},  // exactly at the cap: untouched
        {3840, 2160, 1.0f, {1920, 1080}},
        {7680, 4320, 0.5f, {1920, 1080}},
        // One pixel over the cap: both sides shrink and are truncated, not rounded.
        {1921, 1080, 1.0f, {1920, 1079}},
        {4000, 3000, 1.0f, {1662, 1247}},
        // 12.5 rounds away from zero.
        {25, 100, 0.5f, {13, 50}},
        {9, 1, 1.0f, {9, 8}},
        {10, 4, 0.5f, {8, 8}},
        {0, 0, 1.0f, {8, 8}},
        // The short side is raised to 8 before the cap and stays at 8 after it.
        {4000000, 1, 1.0f, {1018233, 8}},
    };
    for (const Case& c : cases) {
        const TargetSize got = CappedViewportSize(c.width, c.height, c.scale);
        EXPECT_EQ(got, c.expected) << c.width << " x " << c.height << " at " << c.scale << ": got " << got.width
                                   << " x " << got.height;
    }
}

TEST(FacilitySizes, PreTargetSize) {
    struct Case {
        const char* name;
        int workWidth, workHeight, workHeightUnclamped;
        float scale;
        double budget;
        int fixedWidth, fixedHeight;
        TargetSize expected;
    };
    const Case cases[] = {
        {"half of full HD is raised to 720 lines", 1920, 1080, 1080, 0.5f, 1036800, 0, 0, {1280, 720}},
        {"720 lines run at full work size", 1280, 720, 720, 0.5f, 1036800, 0, 0, {1280, 720}},
        {"small work runs at full size", 640, 360, 360, 0.5f, 1036800, 0, 0, {640, 360}},
        {"4K at half is 1080 lines, over budget", 3840, 2160, 2160, 0.5f, 1036800, 0, 0, {1357, 763}},
        {"full HD at 0.8 over budget", 1920, 1080, 1080, 0.8f, 1036800, 0, 0, {1357, 763}},
        {"a larger scale is kept at small sizes", 100, 100, 100, 2.0f, 1036800, 0, 0, {200, 200}},
        // The floor looks at the height before its raise to 16: a 10-line work is "small" whatever it became.
        {"work raised to 16 lines", 16, 16, 10, 0.5f, 1036800, 0, 0, {16, 16}},
        {"budget below 4096 counts as 4096", 256, 256, 256, 1.0f, 100, 0, 0, {64, 64}},
        {"budget shrink keeps 8 lines", 4096, 16, 16, 1.0f, 4096, 0, 0, {1024, 8}},
        {"fixed size ignores everything else", 1920, 1080, 1080, 0.5f, 1036800, 64, 1, {64, 1}},
    };
    for (const Case& c : cases) {
        const TargetSize got = PreTargetSize(c.workWidth, c.workHeight, c.workHeightUnclamped, c.scale, c.budget,
                                             c.fixedWidth, c.fixedHeight);
        EXPECT_EQ(got, c.expected) << c.name << ": got " << got.width << " x " << got.height;
    }
}

// The frame hands the rules the right sizes: the pre pass gets the work size, the state the GL viewport.
TEST(PreFacility, TargetFollowsTheWorkSize) {
    struct Case {
        const char* name;
        int viewportWidth, viewportHeight;
        int fixedWidth, fixedHeight;
        TargetSize expected;
        GLenum format;
    };
    const Case cases[] = {
        {"full HD at scale 0.5", 1920, 1080, 0, 0, {1280, 720}, GL_RGBA16F},
        {"1280 x 720 runs at full size", 1280, 720, 0, 0, {1280, 720}, GL_RGBA16F},
        {"fixed 64 x 1 is a float target", 64, 4, 64, 1, {64, 1}, GL_RGBA32F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacilityConfig config;
        config.pre = true;
        config.preFixedWidth = c.fixedWidth;
        config.preFixedHeight = c.fixedHeight;
        FacilityEffect effect(config);
        FacilityHost host(effect, c.viewportWidth, c.viewportHeight);
        ASSERT_TRUE(host.initialised);
        effect.SetParamValue("Render_Scale", 1.0f);
        const std::vector<Pixel> out = host.Frame(0.0, 1);
        EXPECT_EQ(effect.PreSize(), c.expected);
        EXPECT_EQ(effect.PreTarget().Width(), c.expected.width);
        EXPECT_EQ(effect.PreTarget().Height(), c.expected.height);
        EXPECT_EQ(effect.PreFormat(), c.format);
        // The effect is told the same size through "preTexel".
        EXPECT_NEAR(out[kPreInfo][0], c.expected.width, 1e-2);
        EXPECT_NEAR(out[kPreInfo][1], c.expected.height, 1e-3);
    }
}

TEST(PreFacility, ResolutionIsTheScaledWorkSize) {
    FacilityConfig config;
    config.pre = true;
    FacilityEffect effect(config);
    FacilityHost host(effect, 64, 4);
    ASSERT_TRUE(host.initialised);
    effect.SetParamValue("Render_Scale", 3.0f);  // 50%
    host.Frame(0.0, 1);
    // Work 32 x 16 (2 lines raised to 16) is at most 720 lines, so the pre pass runs at the work size and is
    // told so, not the host's 64 x 4.
    ASSERT_EQ(effect.PreSize(), (TargetSize{32, 16}));
    const Pixel left = ReadTexel(effect.PreTarget(), 2, 8);
    EXPECT_EQ(left[0], 32.0f);
    EXPECT_EQ(left[1], 16.0f);
}

TEST(StateFacility, LargeViewportIsCappedAtFullHD) {
    FacilityConfig config;
    config.state = true;
    FacilityEffect effect(config);
    FacilityHost host(effect, 3840, 2160);
    ASSERT_TRUE(host.initialised);
    const std::vector<Pixel> out = host.Frame(0.0, 1);
    EXPECT_EQ(effect.StateSize(), (TargetSize{1920, 1080}));
    EXPECT_NEAR(out[kStateInfo][2], 1920.0f, 0.1f);
    EXPECT_NEAR(out[kStateInfo][3], 1080.0f, 0.1f);
    // The state pass is told the frame's viewport, not its own size.
    EXPECT_EQ(out[kStateC][0], 3840.0f);
    EXPECT_EQ(out[kStateC][1], 2160.0f);
}

}  // namespace
