// The look fields against the exact form (tests/support/look_exact_form.h): the 3D looks with every field read
// made at the pixel. Clips of real footage (scripts/fetch-footage, found in FOOTAGE_DIR or .cache/footage
// as scripts/docs finds them) and moving keyed subjects made here, under the settings of the parameter guide's
// sheets and the bench's profiles, every frame compared per channel of the premultiplied 8-bit output: at most
// 2/255 at the 99th percentile, 6/255 at the 99.9th and 16/255 anywhere. The output is 400 x 225, whose pixels
// fall at every offset between the field's texels, as those of large outputs do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/footage_clips.h"
#include "support/look_exact_form.h"
#include "support/tintward_probe.h"

namespace {

constexpr int kW = 400, kH = 225;

struct Tolerance {
    int p99 = 2;
    int p999 = 6;
    int max = 16;
};

// Differences per channel of the 8-bit output, counted by size.
struct Spread {
    std::array<size_t, 256> counts{};
    size_t total = 0;

    void Add(const std::vector<float>& a, const std::vector<float>& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            ++counts[static_cast<size_t>(std::abs(byte(a[i]) - byte(b[i])))];
            ++total;
        }
    }
    // The smallest difference that at least this share of the channels stays within.
    int Percentile(double share) const {
        size_t within = 0;
        for (int d = 0; d < 256; ++d) {
            within += counts[static_cast<size_t>(d)];
            if (static_cast<double>(within) >= share * static_cast<double>(total))
                return d;
        }
        return 255;
    }
    int Max() const {
        for (int d = 255; d > 0; --d)
            if (counts[static_cast<size_t>(d)] > 0)
                return d;
        return 0;
    }
    bool Within(const Tolerance& t) const {
        return Percentile(0.99) <= t.p99 && Percentile(0.999) <= t.p999 && Max() <= t.max;
    }
    std::string Text() const {
        char text[160];
        std::snprintf(text, sizeof text, "p99 %d, p99.9 %d, max %d /255 over %zu channels (%.2f%% differ)",
                      Percentile(0.99), Percentile(0.999), Max(), total,
                      total ? 100.0 * static_cast<double>(total - counts[0]) / static_cast<double>(total) : 0.0);
        return text;
    }
};

// A keyed subject made here: a soft-edged body with a head and a swinging arm in a saturated orange, dashing,
// stopping and jumping back, so the physics field measures speeds and the inertia swings.
std::vector<std::vector<float>> MovingSubject(int frames) {
    std::vector<std::vector<float>> clip;
    for (int f = 0; f < frames; ++f) {
        const double t = f / 24.0;
        const double x = t < 0.5 ? 80.0 + 320.0 * t : t < 0.7 ? 240.0 : 240.0 - 500.0 * (t - 0.7);
        const double y = 95.0 + 12.0 * std::abs(std::sin(6.0 * t));
        const double swing = std::sin(9.0 * t);
        std::vector<float> texels(static_cast<size_t>(kW) * kH * 4, 0.0f);
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                const double dx = px + 0.5 - x, dy = py + 0.5 - y;
                const double body = 1.0 - std::hypot(dx / 28.0, dy / 48.0);
                const double head = 1.0 - std::hypot(dx, dy - 62.0) / 17.0;
                const double ax = dx - 30.0 * swing, ay = dy - 20.0;
                const double arm = 1.0 - std::hypot(ax / 40.0, ay / 7.0);
                const double inside = std::max({body, head, arm});
                const float a = static_cast<float>(std::clamp(inside * 12.0, 0.0, 1.0));
                // Some texture inside, so the relief has luma to follow.
                const float shade = static_cast<float>(0.75 + 0.25 * std::sin(px * 0.3) * std::cos(py * 0.23));
                float* texel = &texels[(static_cast<size_t>(py) * kW + px) * 4];
                texel[0] = 1.0f * shade * a;
                texel[1] = 0.45f * shade * a;
                texel[2] = 0.1f * shade * a;
                texel[3] = a;
            }
        clip.push_back(std::move(texels));
    }
    return clip;
}

using Settings = std::vector<std::pair<const char*, float>>;

const Settings kKeyed = {{"Scope", 1}, {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1}, {"Studio_3D", 1}};
const Settings kDebris = {{"Scope", 1},     {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1},
                          {"Studio_3D", 1}, {"Material", 9},       {"Debris", 1}};

// Both programs over one clip: the spread of their differences over every frame. `approximate` may change the
// look-field program's effect text first (the positive control).
Spread CompareForms(const std::vector<std::vector<float>>& clip, const Settings& settings,
                    const std::vector<std::pair<std::string, std::string>>& approximate = {}) {
    Spread spread;
    auto looks = std::make_unique<ProbeHost>(kW, kH, kW, kH);
    auto exact = std::make_unique<ProbeHost>(kW, kH, kW, kH);
    EXPECT_TRUE(exact->plugin.RecompileEffectWith(LookExactForm()));
    if (!approximate.empty()) {
        EXPECT_TRUE(looks->plugin.RecompileEffectWith(approximate));
    }
    for (ProbeHost* host : {looks.get(), exact.get()})
        for (const auto& [name, value] : settings)
            host->plugin.Set(name, value);
    double t = 0.0;
    for (const std::vector<float>& frame : clip) {
        t += 1.0 / 24.0;
        looks->FillInput(frame);
        exact->FillInput(frame);
        EXPECT_EQ(looks->Frame(t), FF_SUCCESS);
        EXPECT_EQ(exact->Frame(t), FF_SUCCESS);
        spread.Add(looks->Output(), exact->Output());
    }
    return spread;
}

// No file: the moving subject made here.
const FootageClip kSubject{"moving keyed subject", nullptr, 0.0};

struct Case {
    FootageClip clip;
    const char* settingsName;
    Settings settings;
};

const Case kCases[] = {
    {kDancerClip, "keyed", kKeyed},
    {kDancerClip, "debris", kDebris},
    {kDancerClip, "Studio_3D 1, Inertia 2", {{"Scope", 1}, {"Studio_3D", 1}, {"Inertia", 2}}},
    {kSubject, "keyed", kKeyed},
    {kSubject, "Volume_3D 1, Inertia 2", {{"Scope", 1}, {"Volume_3D", 1}, {"Inertia", 2}}},
    {kWalkersClip, "Studio_3D 1, Hue 0.75", {{"Studio_3D", 1}, {"Hue", 0.75f}}},
    {kLaunchClip, "Studio_3D 0.5", {{"Studio_3D", 0.5f}}},
    {kLaunchClip, "Volume_3D 1", {{"Volume_3D", 1}}},
};

constexpr int kFrames = 12;

// `standIn` (when given) tells whether the moving subject stood in for missing footage.
std::vector<std::vector<float>> Frames(const FootageClip& clip, bool* standIn = nullptr) {
    std::vector<std::vector<float>> frames;
    if (clip.file)
        frames = FootageFrames(clip.file, clip.start, kFrames, kW, kH);
    if (standIn)
        *standIn = clip.file && frames.empty();
    // Without the footage the keyed subject made here stands in, so the settings are compared all the same.
    return frames.empty() ? MovingSubject(kFrames) : frames;
}

TEST(LookFields, StayWithinTheToleranceOfTheExactFormOverClipsAndSettings) {
    std::vector<std::vector<float>> clip;
    const char* decoded = nullptr;
    bool standIn = false;
    for (const Case& c : kCases) {
        if (decoded != c.clip.name) {
            clip = Frames(c.clip, &standIn);
            decoded = c.clip.name;
        }
        const Spread spread = CompareForms(clip, c.settings);
        std::printf("[ look fields ] %-22s %-26s %s%s\n", c.clip.name, c.settingsName, spread.Text().c_str(),
                    standIn ? " (footage missing: the moving subject instead)" : "");
        EXPECT_TRUE(spread.Within(Tolerance{})) << c.clip.name << ", " << c.settingsName << ": " << spread.Text();
        // The looks differ somewhere at all: the comparison is not of two identical programs.
        EXPECT_GT(spread.total - spread.counts[0], 0u) << c.clip.name << ", " << c.settingsName;
    }
}

TEST(LookFields, WithEveryApproximatedPartOffThePictureIsTheExactOnesToTheBit) {
    const Spread spread =
        CompareForms(Frames(kDancerClip),
                     {{"Scope", 1}, {"Motion_Mode", 1}, {"Inertia", 2}, {"Material", 9}, {"Debris", 1}});
    EXPECT_EQ(spread.Max(), 0) << spread.Text();
}

// The positive control: a wrong approximation, the slopes read one field texel off, fails the comparison that
// the right one passes.
TEST(LookFields, TheComparisonCatchesMisplacedSlopes) {
    const Spread spread =
        CompareForms(Frames(kSubject), kKeyed,
                     {{"texture(lookField, fxLookUV(uv))", "texture(lookField, fxLookUV(uv + fieldTexel))"}});
    std::printf("[ look fields ] misplaced slopes: %s\n", spread.Text().c_str());
    EXPECT_FALSE(spread.Within(Tolerance{})) << spread.Text();
}

}  // namespace
