// Which stages a frame runs, and what the motion reveal makes of still and moving parts of a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/tintward_probe.h"

namespace {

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
    // Defaults: mask, two blurs, field stabiliser, motion, the physics step (the window's measurements, then
    // one pass writing its targets and the displacement), the effect; on the instance's first frame only, the
    // three look-field passes too (the slopes, the tube's two grids).
    EXPECT_EQ(PassesInFrame(host, 0.0), 8 + 3);
    EXPECT_EQ(PassesInFrame(host, 0.5 / 60), 8);
    host.plugin.Set("Volume_3D", 1.0f);   // the volume shading reads the slopes
    EXPECT_EQ(PassesInFrame(host, 0.7 / 60), 9);
    host.plugin.Set("Studio_3D", 1.0f);   // the Studio 3D look the tube's grids as well
    EXPECT_EQ(PassesInFrame(host, 0.8 / 60), 11);
    host.plugin.Set("Volume_3D", 0.0f);
    host.plugin.Set("Studio_3D", 0.0f);
    host.plugin.Set("Scope", 1.0f);   // "Person" with Edge_Smooth 0.8 adds the input stabiliser
    EXPECT_EQ(PassesInFrame(host, 1.0 / 60), 9);
    host.plugin.Set("Motion_Mode", 1.0f);   // the reveal follows it
    EXPECT_EQ(PassesInFrame(host, 2.0 / 60), 10);
    host.plugin.Set("Render_Scale", 3.0f);   // "50%": plus the blit
    EXPECT_EQ(PassesInFrame(host, 3.0 / 60), 11);
    host.plugin.Set("Material", 9.0f);   // debris: four stages, the atlas, the tiles and the render replace the blit
    host.plugin.Set("Debris", 1.0f);
    EXPECT_EQ(PassesInFrame(host, 4.0 / 60), 10 + 7);
    host.plugin.Set("Debris", 0.001f);   // at 0.001 debris is off again
    EXPECT_EQ(PassesInFrame(host, 5.0 / 60), 11);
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

// The reveal counts the change flags the stabiliser writes where it compared the two stabilised pictures itself:
// the flags reproduce the 8-bit store, so the history and the picture are the same to the bit. The picture is
// noise whose luma and alpha move by about the reveal's threshold from frame to frame, with soft keyed edges the
// stabiliser smooths, so that many texels fall on either side of it and every level of the store is met.
TEST(FrameStages, MotionRevealCountsTheStabilisersChangeFlagsAsItCountedBothPictures) {
    const int w = 160, h = 90;
    auto hash = [](uint32_t v) {
        v ^= v >> 16;
        v *= 0x7feb352du;
        v ^= v >> 15;
        v *= 0x846ca68bu;
        v ^= v >> 16;
        return (v & 0xffffffu) / 16777216.0f;
    };
    auto picture = [&](int frame) {
        std::vector<float> texels(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t id = static_cast<uint32_t>(y * w + x) * 8u;
                const float edge = std::hypot((x - 60.0f - 3.0f * frame) / 50.0f, (y - 45.0f) / 35.0f);
                const float a = std::clamp((1.0f - edge) * 6.0f, 0.0f, 1.0f) *
                                (0.85f + 0.15f * hash(id + 5u + static_cast<uint32_t>(frame) * 7919u));
                float* t = &texels[(static_cast<size_t>(y) * w + x) * 4];
                for (int c = 0; c < 3; ++c)
                    t[c] = a * std::clamp(hash(id + c) + 0.16f * hash(id + c + static_cast<uint32_t>(frame) * 104729u),
                                          0.0f, 1.0f);
                t[3] = a;
            }
        return texels;
    };
    ProbeHost withFlags(w, h, w, h), counting(w, h, w, h);
    counting.plugin.inputStage.UseChangeFlags(false);
    for (ProbeHost* host : {&withFlags, &counting}) {
        // An 8-bit host: the flags stand for the 8-bit store.
        DeleteTexture(host->inputTexture);
        host->inputTexture = MakeTextureRGBA8(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 128));
        host->input.handle = host->inputTexture;
        host->output.Release();
        host->output.Allocate(w, h, GL_RGBA8);
        host->plugin.Set("Scope", 1.0f);
        host->plugin.Set("Motion_Mode", 1.0f);
        host->plugin.Set("Hue", 0.6f);
    }
    double t = 0.0;
    size_t moving = 0;
    for (int frame = 0; frame < 10; ++frame) {
        t += 1.0 / 60;
        for (ProbeHost* host : {&withFlags, &counting}) {
            host->FillInput(picture(frame));
            ASSERT_EQ(host->Frame(t), FF_SUCCESS);
        }
        const std::vector<float> history = ReadTarget(withFlags.plugin.inputStage.RevealHistory().Newest());
        ASSERT_EQ(history, ReadTarget(counting.plugin.inputStage.RevealHistory().Newest())) << "frame " << frame;
        ASSERT_EQ(withFlags.Output(), counting.Output()) << "frame " << frame;
        for (size_t i = 1; i < history.size(); i += 4)
            moving += history[i] > 0.0f && history[i] < 1.0f;
    }
    EXPECT_TRUE(withFlags.plugin.inputStage.ChangeFlags().IsValid());
    EXPECT_FALSE(counting.plugin.inputStage.ChangeFlags().IsValid());
    // Raw motion between none and full: counts on either side of the patch threshold were met.
    EXPECT_GT(moving, 100u);
}

}  // namespace
