// Render targets as a driver that does not zero new storage hands them out: holding a bright, nearly
// transparent colour. Whatever a pass reads of a target before writing it (the stabiliser's previous picture
// while it is not warm, a history, a particle state) must not show: an instance on such a driver renders
// exactly what one on a zeroing driver renders, on its first frames and after its targets are made again.
#include <gtest/gtest.h>

#include "support/same_bits.h"
#include "support/tintward_probe.h"

namespace {

constexpr GLfloat kStale[4] = {0.05f, 0.05f, 0.05f, 0.05f};   // white at 5 %, premultiplied

// A picture whose alphas sit around the stabiliser's "nearly transparent" threshold (0.02), where the colour
// comes from the previous picture, and elsewhere in colour at any alpha.
std::vector<float> FaintPicture(int width, int height) {
    const float alphas[] = {0.0f, 0.01f, 0.015f, 0.02f, 0.3f, 1.0f};
    std::vector<float> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float a = alphas[(x + 2 * y) % 6];
            texels.insert(texels.end(), {a * static_cast<float>(x) / static_cast<float>(width), a * 0.6f,
                                         a * static_cast<float>(y) / static_cast<float>(height), a});
        }
    return texels;
}

struct StaleOnly {
    explicit StaleOnly(bool on) { ffglex::Framebuffer::SetStaleContents(on ? kStale : nullptr); }
    ~StaleOnly() { ffglex::Framebuffer::SetStaleContents(nullptr); }
};

TEST(RobustnessStaleTargets, StaleStorageNeverShowsOnAFirstFrameOrAfterARemake) {
    constexpr int kW = 64, kH = 8;
    ProbeHost stale(kW, kH, kW, kH), zeroed(kW, kH, kW, kH);
    for (ProbeHost* host : {&stale, &zeroed}) {
        host->FillInput(FaintPicture(kW, kH));
        // Every stage that keeps something from one frame to the next.
        for (const auto& [name, value] : {std::pair<const char*, float>{"Scope", 1.0f}, {"Motion_Mode", 1.0f},
                                          {"Studio_3D", 1.0f}, {"Material", 9.0f}, {"Debris", 1.0f}})
            host->plugin.Set(name, value);
    }
    // Each step re-makes targets: the first frame all of them; "Render_Scale" 50 % the stabilised input
    // pair, the reveal pair, the scaled and the debris targets; a new viewport the analysis fields too.
    const std::function<void(ProbeHost&)> steps[] = {
        [](ProbeHost&) {},
        [](ProbeHost& host) { host.plugin.Set("Render_Scale", 3.0f); },
        [](ProbeHost& host) { host.Resize(kW, 2 * kH); },
    };
    double t = 1.0;
    for (size_t step = 0; step < std::size(steps); ++step) {
        for (int frame = 0; frame < 3; ++frame, t += 1.0 / 60.0) {
            std::vector<float> pictures[2];
            for (bool onStale : {true, false}) {
                ProbeHost& host = onStale ? stale : zeroed;
                StaleOnly seam(onStale);
                if (frame == 0)
                    steps[step](host);
                ASSERT_EQ(host.Frame(t), FF_SUCCESS);
                pictures[onStale] = host.Output();
            }
            EXPECT_TRUE(SameBits(pictures[1], pictures[0])) << "step " << step << ", frame " << frame;
        }
    }
}

}  // namespace
