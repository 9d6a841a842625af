// The physics field over whole frames: a keyed disc that moves, stops, and the spring that follows it.
#include <gtest/gtest.h>

#include <cmath>

#include "support/tintward_probe.h"

namespace {

// A premultiplied white disc with a soft edge on a transparent background, centre (cx, cy) in pixels.
std::vector<float> Disc(int width, int height, double cx, double cy, double radius) {
    return KeyedDisc(width, height, cx, cy, radius + 0.5, 1.0, {0.9f, 0.9f, 0.9f});
}

// Body velocity and displacement at a uv position of the newest physics field.
struct PhysSample {
    float vx, vy, dx, dy;
};

PhysSample SampleAt(TintwardProbe& plugin, float u, float v) {
    const ffglex::Framebuffer& field = plugin.physicsField.Physics().Newest();
    const std::vector<float> texels = ReadTarget(field);
    const int x = std::min(field.Width() - 1, static_cast<int>(u * field.Width()));
    const int y = std::min(field.Height() - 1, static_cast<int>(v * field.Height()));
    const float* t = &texels[(static_cast<size_t>(y) * field.Width() + x) * 4];
    return PhysSample{t[0], t[1], t[2], t[3]};
}

TEST(FramePhysics, AMovingDiscGivesBodyVelocityAndTheSpringOvershootsAfterItStops) {
    const int w = 64, h = 36;
    ProbeHost host(w, h, w, h);
    auto& p = host.plugin;
    // A wide viewport record keeps the field at 480 x 36, a picture texel per field row: the physics pair is the
    // costliest pass and this test runs nearly two hundred frames.
    p.Resize(ffgl::Viewport{0, 0, 480, 36});
    p.Set("Scope", 1.0f);   // the disc is the keyed subject
    double t = 0.0;
    double cx = 20.0;
    const double cy = 18.0;
    for (int i = 0; i < 3; ++i) {
        host.FillInput(Disc(w, h, cx, cy, 9.0));
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    }
    // Moving right at 0.5 px per frame: 30 px/s, about 0.47 uv/s.
    PhysSample moving{};
    for (int i = 0; i < 30; ++i) {
        cx += 0.5;
        host.FillInput(Disc(w, h, cx, cy, 9.0));
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
        // The flow is measured where the mask has structure: at the leading edge.
        moving = SampleAt(p, static_cast<float>((cx + 8.0) / w), static_cast<float>(cy / h));
    }
    EXPECT_GT(moving.vx, 0.15f);
    EXPECT_LT(moving.vx, 1.5f);
    EXPECT_LT(std::fabs(moving.vy), 0.5f * moving.vx);

    // Stopped: the displacement is thrown forward, swings back through zero and settles.
    float peak = 0.0f, trough = 0.0f, last = 0.0f;
    int crossings = 0;
    float previous = SampleAt(p, static_cast<float>((cx + 8.0) / w), static_cast<float>(cy / h)).dx;
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
        last = SampleAt(p, static_cast<float>((cx + 8.0) / w), static_cast<float>(cy / h)).dx;
        peak = std::max(peak, last);
        trough = std::min(trough, last);
        if ((previous > 0.0f) != (last > 0.0f) && std::fabs(last - previous) > 1e-5f)
            ++crossings;
        previous = last;
    }
    EXPECT_GT(peak, 0.001f) << "the stop throws the displacement forward";
    EXPECT_LT(trough, 0.0f) << "and it overshoots back through zero";
    EXPECT_GE(crossings, 1);
    EXPECT_LT(std::fabs(last), 0.25f * std::max(peak, -trough)) << "then it settles";
    EXPECT_LE(peak, 0.08f);
}

TEST(FramePhysics, FirstTwoFramesAfterAResizeHaveZeroVelocities) {
    const int w = 32, h = 18;
    ProbeHost host(w, h, w, h);
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 24});
    host.plugin.Set("Scope", 1.0f);
    double t = 0.0;
    double cx = 8.0;
    for (int i = 0; i < 6; ++i) {
        host.FillInput(Disc(w, h, cx += 1.0, 9.0, 5.0));
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    }
    host.plugin.Resize(ffgl::Viewport{0, 0, 480, 20});   // a new field height
    for (int i = 0; i < 2; ++i) {
        host.FillInput(Disc(w, h, cx += 1.0, 9.0, 5.0));
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
        const std::vector<float> physics = ReadTarget(host.plugin.physicsField.Physics().Newest());
        for (float value : physics)
            ASSERT_EQ(value, 0.0f) << "frame " << i << " after the resize";
    }
}

}  // namespace
