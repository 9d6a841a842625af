// The Studio 3D edge tube is made of the effect's own colour: outside the effect's coverage it takes the effect's
// output a little way inwards, never the input's, so it shows no colour the effect removed. Over a hard-edged
// keyed subject in every hue, at several settings of "Hue": the tube's pixels (where the picture differs from the
// one without the tube, or covers what the input leaves transparent) carry no removed hue, while the tube coloured
// from the input, as it was, does; every other pixel is what that earlier form draws, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/tintward_probe.h"

namespace {

constexpr int kW = 160, kH = 90;
constexpr double kPi = 3.14159265358979;

// Hue (0..1) and saturation of a straight colour.
struct HueSat {
    double hue, sat, value;
};
HueSat ToHsv(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0.0;
    if (d > 0.0) {
        if (mx == r)
            h = std::fmod((g - b) / d + 6.0, 6.0);
        else if (mx == g)
            h = (b - r) / d + 2.0;
        else
            h = (r - g) / d + 4.0;
    }
    return {h / 6.0, mx > 0.0 ? d / mx : 0.0, mx};
}

double HueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 1.0 - d);
}

// A hard-edged ellipse, opaque inside and transparent outside, whose colour runs once round the hue circle with
// the angle around its centre: whatever "Hue" keeps, most of its outline lies in removed hues.
std::vector<float> HueWheelSubject() {
    std::vector<float> texels(static_cast<size_t>(kW) * kH * 4, 0.0f);
    const double cx = kW * 0.5, cy = kH * 0.5;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (std::hypot(dx / 52.0, dy / 30.0) > 1.0)
                continue;
            const double hue = (std::atan2(dy, dx) + kPi) / (2.0 * kPi);
            float* t = &texels[(static_cast<size_t>(y) * kW + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // hsv2rgb at saturation 0.85, value 0.9.
                const double p = std::fabs(std::fmod(hue + (c == 0 ? 0.0 : c == 1 ? 2.0 / 3.0 : 1.0 / 3.0), 1.0) *
                                               6.0 - 3.0);
                t[c] = static_cast<float>(0.9 * (1.0 - 0.85 + 0.85 * std::clamp(p - 1.0, 0.0, 1.0)));
            }
            t[3] = 1.0f;
        }
    return texels;
}

// The last of a few frames over the still subject, so the smoothed mask field has settled.
std::vector<float> Render(ProbeHost& host, const std::vector<float>& subject, float hue) {
    host.plugin.Set("Scope", 1.0f);
    host.plugin.Set("Studio_3D", 1.0f);
    host.plugin.Set("Hue", hue);
    host.FillInput(subject);
    double t = 0.0;
    for (int frame = 0; frame < 4; ++frame) {
        t += 1.0 / 60.0;
        EXPECT_EQ(host.Frame(t), FF_SUCCESS);
    }
    return host.Output();
}

struct TubeCheck {
    int tube = 0;          // pixels of the tube
    int removed = 0;       // of them, showing a hue the effect removes
    int keptOutside = 0;   // of them, over transparent input, in the hue the effect keeps
    double worstSat = 0.0; // the saturation of the most saturated removed-hue pixel
};

// Range 0.07 and Softness 0.05, the defaults: a hue farther than 0.12 from "Hue" keeps nothing; the light's warm
// and cool tints shift a hue by far less than the margin. Below saturation 0.15 the effect keeps nothing either,
// so such a colour counts as grey.
constexpr double kRemovedBeyond = 0.12 + 0.03;
constexpr double kGrey = 0.15;

TubeCheck CheckTube(const std::vector<float>& picture, const std::vector<float>& withoutTube,
                    const std::vector<float>& subject, float hue) {
    TubeCheck check;
    for (size_t i = 0; i < picture.size(); i += 4) {
        const bool differs = !std::equal(&picture[i], &picture[i] + 4, &withoutTube[i]);
        const bool overTransparency = subject[i + 3] == 0.0f && picture[i + 3] > 0.0f;
        const float a = picture[i + 3];
        if (!(differs || overTransparency) || a < 1.0f / 255.0f)
            continue;
        ++check.tube;
        const HueSat c = ToHsv(picture[i] / a, picture[i + 1] / a, picture[i + 2] / a);
        if (c.sat < kGrey || c.value < 0.05)
            continue;
        const double away = HueDistance(c.hue, hue);
        if (away > kRemovedBeyond) {
            ++check.removed;
            check.worstSat = std::max(check.worstSat, c.sat);
        } else if (subject[i + 3] == 0.0f && c.sat >= 0.3 && away <= 0.07) {
            ++check.keptOutside;
        }
    }
    return check;
}

TEST(LookStudioTube, ShowsNoHueTheEffectRemovesAndLeavesEveryOtherPixelAsItWas) {
    const std::vector<float> subject = HueWheelSubject();
    const float hues[] = {0.0f, 0.15f, 0.4f, 0.62f, 0.85f};
    for (float hue : hues) {
        auto now = std::make_unique<ProbeHost>(kW, kH, kW, kH);
        // The tube coloured from the input 0.015 inwards, as it was.
        auto before = std::make_unique<ProbeHost>(kW, kH, kW, kH);
        ASSERT_TRUE(before->plugin.RecompileEffectWith("make3DPM(fx, inner, uv0,",
                                                       "make3DPM(fx, srcPM(uv0 + fxTubeInward(uv0)), uv0,"));
        auto noTube = std::make_unique<ProbeHost>(kW, kH, kW, kH);
        ASSERT_TRUE(
            noTube->plugin.RecompileEffectWith("vec4 rim = rimTube3(uv, edge,", "vec4 rim = rimTube3(uv, 0.0,"));
        const std::vector<float> picture = Render(*now, subject, hue);
        const std::vector<float> earlier = Render(*before, subject, hue);
        const std::vector<float> plain = Render(*noTube, subject, hue);

        const TubeCheck check = CheckTube(picture, plain, subject, hue);
        const TubeCheck earlierCheck = CheckTube(earlier, plain, subject, hue);
        std::printf("[ studio tube ] Hue %.2f: %d tube pixels, %d of a removed hue (before: %d of %d, up to "
                    "saturation %.2f), %d of the kept hue over transparency\n",
                    hue, check.tube, check.removed, earlierCheck.removed, earlierCheck.tube, earlierCheck.worstSat,
                    check.keptOutside);
        EXPECT_GT(check.tube, 300) << "Hue " << hue;
        EXPECT_EQ(check.removed, 0) << "Hue " << hue << ": up to saturation " << check.worstSat;
        // The check sees the fault it guards against, and the tube still carries the kept colour outwards.
        EXPECT_GT(earlierCheck.removed, 50) << "Hue " << hue;
        EXPECT_GT(check.keptOutside, 5) << "Hue " << hue;

        // Inside the effect's coverage, and wherever the earlier form drew no tube, nothing changed.
        int changed = 0, firstX = -1, firstY = -1;
        for (size_t i = 0; i < picture.size(); i += 4) {
            const bool tubeBefore = !std::equal(&earlier[i], &earlier[i] + 4, &plain[i]);
            if (subject[i + 3] == 0.0f && tubeBefore)
                continue;
            if (!std::equal(&picture[i], &picture[i] + 4, &earlier[i]) && changed++ == 0) {
                firstX = static_cast<int>(i / 4 % kW);
                firstY = static_cast<int>(i / 4 / kW);
            }
        }
        EXPECT_EQ(changed, 0) << "Hue " << hue << ": first at (" << firstX << ", " << firstY << ")";
    }
}

}  // namespace
