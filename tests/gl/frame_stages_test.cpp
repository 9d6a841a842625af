// Which stages a frame runs, and what the motion reveal makes of still and moving parts of a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "support/tintward_probe.h"

namespace {

// The reach field's passes, in every frame of the Tintward instance (its input has alpha).
constexpr int kReach = 3;

// Fullscreen passes drawn by one frame: every pass is one quad of two triangles.
int PassesInFrame(ProbeHost& host, double t) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    EXPECT_EQ(host.Frame(t), FF_SUCCESS);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    return static_cast<int>(primitives / 2);
}

TEST(FrameStages, PassCountsOfTheTintwardFrame) {
    ProbeHost host(32, 18, 32, 18);
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 16});   // a small field keeps the frames cheap
    // Without the reach stencil: its marks, and the still body's draw once the build for it is ready (which the
    // driver's background compile decides), come on top of these (tests/gl/reach_field_test.cpp).
    host.plugin.reachStencil.ForceOff(true);
    // Defaults: the mask pass (writing the motion field too on the first frame and while the debris reads it;
    // the mask alone otherwise, in as many passes), the horizontal blur, the vertical blur writing the
    // stabilised field, the physics step (the window's measurements, then one pass writing its targets and the
    // displacement), the reach field's three (marks, along x, along y), the effect; on the instance's first frame
    // only, the three look-field passes too (the slopes, the tube's two grids).
    EXPECT_EQ(PassesInFrame(host, 0.0), 6 + 3 + kReach);
    EXPECT_EQ(PassesInFrame(host, 0.5 / 60), 6 + kReach);
    host.plugin.Set("Volume_3D", 1.0f);   // the volume shading reads the slopes
    EXPECT_EQ(PassesInFrame(host, 0.7 / 60), 7 + kReach);
    host.plugin.Set("Studio_3D", 1.0f);   // the Studio 3D look the tube's grids as well
    EXPECT_EQ(PassesInFrame(host, 0.8 / 60), 9 + kReach);
    host.plugin.Set("Volume_3D", 0.0f);
    host.plugin.Set("Studio_3D", 0.0f);
    host.plugin.Set("Scope", 1.0f);   // "Person" with Edge_Smooth 0.8 adds the input stabiliser
    EXPECT_EQ(PassesInFrame(host, 1.0 / 60), 7 + kReach);
    host.plugin.Set("Motion_Mode", 1.0f);   // the reveal follows it
    EXPECT_EQ(PassesInFrame(host, 2.0 / 60), 8 + kReach);
    host.plugin.Set("Render_Scale", 3.0f);   // "50%": plus the blit
    EXPECT_EQ(PassesInFrame(host, 3.0 / 60), 9 + kReach);
    host.plugin.Set("Material", 9.0f);   // debris: four stages, the atlas, the tiles and the render replace the blit
    host.plugin.Set("Debris", 1.0f);
    EXPECT_EQ(PassesInFrame(host, 4.0 / 60), 8 + 7 + kReach);
    host.plugin.Set("Debris", 0.001f);   // at 0.001 debris is off again
    EXPECT_EQ(PassesInFrame(host, 5.0 / 60), 9 + kReach);
}

// The warm-up is for the programs' first draw: a second instance on the context, whose programs the first has
// drawn, skips it, and its first frame runs only the passes its own settings ask for. Once no instance holds
// the programs any more, the next one warms them up again.
TEST(FrameStages, ASecondInstanceOnTheContextSkipsTheLookWarmUp) {
    auto makeHost = [] {
        auto host = std::make_unique<ProbeHost>(32, 18, 32, 18);
        host->plugin.Resize(ffgl::Viewport{0, 0, 480, 16});
        return host;
    };
    auto first = makeHost();
    EXPECT_EQ(PassesInFrame(*first, 0.0), 6 + 3 + kReach);
    {
        auto second = makeHost();
        EXPECT_EQ(PassesInFrame(*second, 0.0), 6 + kReach);
        second->plugin.Set("Studio_3D", 1.0f);   // a look switched on later forms its fields as usual
        EXPECT_EQ(PassesInFrame(*second, 1.0 / 60), 6 + 3 + kReach);
    }
    first.reset();
    auto third = makeHost();
    EXPECT_EQ(PassesInFrame(*third, 0.0), 6 + 3 + kReach);
}

// The first frame forms every look field ahead of need (so a later switch does not pay the programs' first
// draw); what it made for that alone goes on the next frame, and a look switched on makes its own again.
TEST(FrameStages, LookFieldsMadeForTheWarmUpAloneGoOnTheNextFrame) {
    ProbeHost host(32, 18, 32, 18);
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 16});
    const auto& look = host.plugin.lookFields;
    auto held = [&] {
        return std::string(look.Slopes().IsValid() ? "slopes " : "") + (look.Edges().IsValid() ? "edges " : "") +
               (look.TubeX().IsValid() ? "tubeX " : "") + (look.TubeY().IsValid() ? "tubeY" : "");
    };
    ASSERT_EQ(host.Frame(0.0), FF_SUCCESS);
    EXPECT_EQ(held(), "slopes edges tubeX tubeY");
    ASSERT_EQ(host.Frame(1.0 / 60), FF_SUCCESS);
    EXPECT_EQ(held(), "");
    host.plugin.Set("Volume_3D", 1.0f);
    ASSERT_EQ(host.Frame(2.0 / 60), FF_SUCCESS);
    EXPECT_EQ(held(), "slopes edges ");
    host.plugin.Set("Studio_3D", 1.0f);
    ASSERT_EQ(host.Frame(3.0 / 60), FF_SUCCESS);
    EXPECT_EQ(held(), "slopes edges tubeX tubeY");
    // Targets a look has asked for stay while it is off again: switching back and forth allocates nothing.
    host.plugin.Set("Volume_3D", 0.0f);
    host.plugin.Set("Studio_3D", 0.0f);
    ASSERT_EQ(host.Frame(4.0 / 60), FF_SUCCESS);
    EXPECT_EQ(held(), "slopes edges tubeX tubeY");

    // An instance whose first frame wants a look keeps what that look reads and lets the rest go.
    ProbeHost volume(32, 18, 32, 18);
    volume.plugin.Resize(ffgl::Viewport{0, 0, 480, 16});
    volume.plugin.Set("Volume_3D", 1.0f);
    ASSERT_EQ(volume.Frame(0.0), FF_SUCCESS);
    ASSERT_EQ(volume.Frame(1.0 / 60), FF_SUCCESS);
    const auto& volumeLook = volume.plugin.lookFields;
    EXPECT_TRUE(volumeLook.Slopes().IsValid() && volumeLook.Edges().IsValid());
    EXPECT_FALSE(volumeLook.TubeX().IsValid() || volumeLook.TubeY().IsValid());
}

TEST(FrameStages, TheInputStabiliserRunsOnlyWhenAskedAndWarmsUpOnSwitchOn) {
    ProbeHost host(32, 18, 32, 18);
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 16});
    auto& p = host.plugin;
    double t = 0.0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
        EXPECT_FALSE(p.inputStage.WasActive());   // "Full Frame" and "No Motion"
    }
    EXPECT_FALSE(p.inputStage.Stabilised().Valid());

    p.Set("Motion_Mode", 1.0f);
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    EXPECT_TRUE(p.inputStage.WasActive());
    EXPECT_EQ(p.inputStage.Size().width, 32);
    // Both counters started at 2 and this frame counted each down once.
    EXPECT_EQ(p.inputStage.StabiliserWarm().counter, 1);
    EXPECT_EQ(p.inputStage.RevealWarm().counter, 1);
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    EXPECT_EQ(p.inputStage.StabiliserWarm().counter, 0);

    p.Set("Motion", 0.0f);   // reveal off, "Full Frame": the stage stops
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    EXPECT_FALSE(p.inputStage.WasActive());
    p.Set("Scope", 1.0f);   // "Person" switches it on again, warming up anew
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    EXPECT_EQ(p.inputStage.StabiliserWarm().counter, 1);
}

// A premultiplied input: a saturated blue background, and a red square whose position the caller chooses.
std::vector<float> SquarePicture(int width, int height, int squareX) {
    std::vector<float> texels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* t = &texels[(static_cast<size_t>(y) * width + x) * 4];
            const bool square = x >= squareX && x < squareX + 8 && y >= 4 && y < 12;
            t[0] = square ? 0.9f : 0.1f;
            t[1] = 0.1f;
            t[2] = square ? 0.1f : 0.8f;
            t[3] = 1.0f;
        }
    return texels;
}

TEST(FrameStages, MotionRevealShowsTheEffectOnlyWhereThePictureMoves) {
    const int w = 64, h = 16;
    ProbeHost host(w, h, w, h);
    auto& p = host.plugin;
    p.Resize(ffgl::Viewport{0, 0, 480, 16});
    p.Set("Motion_Mode", 1.0f);
    p.Set("Hue", 0.0f);   // keep red, grey the blue
    p.Set("Inertia", 0.0f);
    double t = 0.0;
    // Let the stabiliser and the reveal warm up on a still picture, then move the square every frame.
    host.FillInput(SquarePicture(w, h, 4));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    for (int x = 6; x <= 20; x += 2) {
        host.FillInput(SquarePicture(w, h, x));
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    }
    const std::vector<float> out = host.Output();
    auto at = [&](int x, int y) { return &out[(static_cast<size_t>(y) * w + x) * 4]; };
    // Far from the motion the blue background is the untouched input.
    const float* still = at(56, 8);
    EXPECT_NEAR(still[0], 0.1f, 0.01f);
    EXPECT_NEAR(still[2], 0.8f, 0.01f);
    // Just behind the moving square's trailing edge the background changed this frame: it shows the effect
    // (the blue background greyed to its luma).
    const float* moved = at(19, 8);
    const float grey = 0.299f * 0.1f + 0.587f * 0.1f + 0.114f * 0.8f;
    EXPECT_NEAR(moved[2], grey, 0.06f);
    EXPECT_LT(moved[2], 0.5f);
}

}  // namespace
