// The debris branch over whole frames: when it runs, what a resize keeps, and what "Auto" selects.
#include <gtest/gtest.h>

#include <cmath>

#include "support/same_bits.h"
#include "support/tintward_probe.h"

namespace {

// A keyed disc (premultiplied) that the caller moves, on a transparent background.
std::vector<float> Disc(int width, int height, double cx) {
    return KeyedDisc(width, height, cx, height * 0.5, height * 0.35 + 0.5, 1.0, {0.9f, 0.5f, 0.1f});
}

int LivePieces(TintwardProbe& p) {
    const std::vector<float> stage1 = ReadTarget(p.debris.State(1).target[p.debris.Index()]);
    int live = 0;
    for (size_t i = 0; i < stage1.size(); i += 4)
        live += stage1[i] > 0.0f ? 1 : 0;
    return live;
}

TEST(FrameDebris, DebrisRunsOnlyWithAMaterialAndAmountAndSurvivesAResize) {
    const int w = 48, h = 24;
    ProbeHost host(w, h, w, h);
    auto& p = host.plugin;
    p.Resize(ffgl::Viewport{0, 0, 480, 24});
    p.Set("Scope", 1.0f);
    p.Set("Debris", 1.0f);   // "Material" stays "None"
    double t = 0.0, cx = 10.0;
    for (int i = 0; i < 2; ++i) {
        host.FillInput(Disc(w, h, cx += 1.5));
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    }
    EXPECT_EQ(p.debris.Frame(), 0);
    EXPECT_FALSE(p.debris.Picture().IsValid());

    p.Set("Material", 9.0f);   // "Sparks"
    p.Set("Debris", 0.001f);
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    EXPECT_EQ(p.debris.Frame(), 0);

    p.Set("Debris", 1.0f);
    int live = 0;
    for (int i = 0; i < 40 && live == 0; ++i) {
        host.FillInput(Disc(w, h, cx += 1.5));
        ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
        live = LivePieces(p);
    }
    ASSERT_GT(live, 0) << "a moving keyed disc throws sparks";
    EXPECT_EQ(p.debris.Size().width, w);

    // A new host size recreates only the picture target; the pieces, which live in uv, keep flying.
    const GLuint stateTexture = p.debris.State(0).target[0].GetTextureHandle();
    const GLuint atlasTexture = p.debris.Atlas().target[0].GetTextureHandle();
    const int framesBefore = p.debris.Frame();
    host.Resize(36, 30);
    ASSERT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
    EXPECT_EQ(p.debris.Size().width, 36);
    EXPECT_EQ(p.debris.Size().height, 30);
    EXPECT_EQ(p.debris.State(0).target[0].GetTextureHandle(), stateTexture);
    EXPECT_EQ(p.debris.Atlas().target[0].GetTextureHandle(), atlasTexture);
    EXPECT_EQ(p.debris.Frame(), framesBefore + 1);
    EXPECT_GT(LivePieces(p), 0);

    // The composite is always valid premultiplied colour.
    const std::vector<float> out = host.Output();
    for (size_t i = 0; i < out.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            ASSERT_TRUE(std::isfinite(out[i + c]));
            ASSERT_LE(out[i + c], out[i + 3] + 1e-6f) << "texel " << i / 4;
        }
    EXPECT_EQ(TakeGLErrors(), "");
}

TEST(FrameDebris, AutoIsTheFragmentRowForTintward) {
    // Same input, same seed sequence: "Auto" and "Fragment" must give the same pieces and the same picture.
    auto run = [](float material) {
        const int w = 48, h = 24;
        ProbeHost host(w, h, w, h);
        host.plugin.Resize(ffgl::Viewport{0, 0, 480, 24});
        host.plugin.Set("Scope", 1.0f);
        host.plugin.Set("Debris", 1.0f);
        host.plugin.Set("Material", material);
        double t = 0.0, cx = 10.0;
        for (int i = 0; i < 12; ++i) {
            host.FillInput(Disc(w, h, cx += 2.0));
            EXPECT_EQ(host.Frame(t += 1.0 / 60), FF_SUCCESS);
        }
        EXPECT_GT(LivePieces(host.plugin), 0) << "the comparison needs pieces in flight";
        return std::make_pair(ReadTarget(host.plugin.debris.State(0).target[host.plugin.debris.Index()]),
                              host.Output());
    };
    const auto autoRun = run(1.0f);
    const auto fragmentRun = run(2.0f);
    EXPECT_TRUE(SameBits(autoRun.first, fragmentRun.first));
    EXPECT_TRUE(SameBits(autoRun.second, fragmentRun.second));
}

}  // namespace
