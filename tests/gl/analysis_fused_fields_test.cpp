// The field passes drawn together (the mask pass writing the motion field, the vertical blur writing the
// stabilised field) against the same passes drawn one by one: equal to the bit over real footage and made
// subjects, at several field sizes, over frames whose history carries over.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "analysis/mask_field.h"
#include "analysis/motion_field.h"
#include "support/analysis_reference.h"
#include "support/footage_clips.h"
#include "support/tintward_probe.h"

namespace {

using analysis_reference::Image;
using analysis_reference::PassRig;
using analysis_reference::Texel;

uint32_t Bits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Float targets on llvmpipe hold values below FLT_MIN as 0 or not, tile by tile: such a value counts as 0.
uint32_t ComparableBits(float x) { return std::fabs(x) < FLT_MIN ? 0u : Bits(x); }

// The first texel whose bits differ, or "" when none does.
std::string FirstDifference(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    for (size_t i = 0; i < a.texels.size(); ++i)
        if (ComparableBits(a.texels[i]) != ComparableBits(b.texels[i])) {
            const size_t texel = i / 4;
            char text[160];
            std::snprintf(text, sizeof text, "texel (%zu, %zu) channel %zu: %.9g against %.9g",
                          texel % size_t(a.width), texel / size_t(a.width), i % 4, double(a.texels[i]),
                          double(b.texels[i]));
            return text;
        }
    return "";
}

// A keyed subject that moves, swings an arm and carries some texture, drawn at any size.
std::vector<std::vector<float>> MovingSubject(int frames, int w, int h) {
    std::vector<std::vector<float>> clip;
    for (int f = 0; f < frames; ++f) {
        const double t = f / 24.0;
        const double cx = w * (0.3 + 0.9 * t), cy = h * (0.45 + 0.1 * std::sin(6.0 * t));
        const double swing = std::sin(9.0 * t), scale = h / 180.0;
        std::vector<float> texels(size_t(w) * size_t(h) * 4, 0.0f);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const double dx = (px + 0.5 - cx) / scale, dy = (py + 0.5 - cy) / scale;
                const double body = 1.0 - std::hypot(dx / 28.0, dy / 48.0);
                const double arm = 1.0 - std::hypot((dx - 30.0 * swing) / 40.0, (dy - 20.0) / 7.0);
                const float a = float(std::clamp(std::max(body, arm) * 12.0, 0.0, 1.0));
                const float shade = float(0.75 + 0.25 * std::sin(px * 0.3) * std::cos(py * 0.23));
                float* texel = &texels[(size_t(py) * size_t(w) + size_t(px)) * 4];
                texel[0] = shade * a;
                texel[1] = 0.45f * shade * a;
                texel[2] = 0.1f * shade * a;
                texel[3] = a;
            }
        clip.push_back(std::move(texels));
    }
    return clip;
}

struct Case {
    const char* name;
    FootageClip clip;       // no file: the moving subject
    int pictureW, pictureH;
    int padW, padH;         // the host texture's padding beyond the picture (opaque magenta)
    int fieldW, fieldH;
    float maskMode;         // 0 alpha, 1 luma key, 2 full frame
    float edgeSmooth;
    float motionSens, motionDecay;
    float frameDt;
};

const FootageClip kSubject{"moving subject", nullptr, 0.0};

const Case kCases[] = {
    {"dancer, alpha, field of 1080p", kDancerClip, 960, 540, 0, 0, 480, 270, 0.f, 0.8f, 0.6f, 0.92f, 1 / 60.f},
    {"walkers, luma key, odd field", kWalkersClip, 320, 240, 5, 3, 61, 45, 1.f, 0.8f, 1.0f, 0.92f, 1 / 24.f},
    {"launch, full frame", kLaunchClip, 480, 270, 0, 0, 480, 270, 2.f, 0.5f, 0.3f, 0.6f, 1 / 30.f},
    {"walkers, alpha, odd field", kWalkersClip, 213, 119, 0, 0, 37, 23, 0.f, 1.0f, 1.0f, 0.99f, 1 / 60.f},
    {"subject, 720p picture", kSubject, 1280, 720, 0, 0, 480, 270, 0.f, 0.8f, 0.6f, 0.92f, 1 / 60.f},
    {"subject, alpha, odd sizes", kSubject, 203, 117, 7, 2, 47, 29, 0.f, 0.8f, 0.6f, 0.92f, 1 / 60.f},
    {"subject, luma key, no smoothing", kSubject, 256, 144, 0, 0, 64, 36, 1.f, 0.f, 0.9f, 0.f, 1 / 15.f},
};

constexpr int kFrames = 6;

// The frame as the host hands it over: 8-bit, inside a texture that may be larger than the picture.
Image HostFrame(const std::vector<float>& picture, const Case& c) {
    const int hw = c.pictureW + c.padW, hh = c.pictureH + c.padH;
    Image host(hw, hh, Texel{1, 0, 1, 1});
    for (int y = 0; y < c.pictureH; ++y)
        for (int x = 0; x < c.pictureW; ++x) {
            const float* t = &picture[(size_t(y) * size_t(c.pictureW) + size_t(x)) * 4];
            host.Set(x, y, Texel{t[0], t[1], t[2], t[3]});
        }
    return host;
}

// One set of the two stages, run in one form.
struct Stages {
    MaskField mask;
    MotionField motion;

    Stages(MaskFieldForm form, TargetSize field) {
        EXPECT_TRUE(mask.CreatePrograms(true));
        EXPECT_TRUE(motion.CreatePrograms());
        bool made = false;
        EXPECT_TRUE(mask.EnsureTargets(field, &made));
        EXPECT_TRUE(motion.EnsureTargets(field, &made));
        mask.SetForm(form);
    }
    ~Stages() {
        mask.Release();
        motion.Release();
    }
};

class AnalysisFusedFields : public PassRig {};

TEST_F(AnalysisFusedFields, WriteTheSeparatePassesFieldsToTheBit) {
    for (const Case& c : kCases) {
        std::vector<std::vector<float>> frames;
        if (c.clip.file)
            frames = FootageFrames(c.clip.file, c.clip.start, kFrames, c.pictureW, c.pictureH);
        const bool standIn = c.clip.file && frames.empty();
        // Without the footage the made subject stands in, so every size and setting is compared all the same.
        if (frames.empty())
            frames = MovingSubject(kFrames, c.pictureW, c.pictureH);
        const TargetSize field{c.fieldW, c.fieldH};
        Stages fused(MaskFieldForm::Fused, field), separate(MaskFieldForm::Separate, field);
        const float maxU = float(c.pictureW) / float(c.pictureW + c.padW);
        const float maxV = float(c.pictureH) / float(c.pictureH + c.padH);
        int moving = 0, smoothed = 0;
        Image previousField;
        for (size_t f = 0; f < frames.size(); ++f) {
            Image host = HostFrame(frames[f], c);
            const GLuint picture = Upload8(host);
            for (Stages* s : {&fused, &separate})
                s->mask.Run(quad, picture, maxU, maxV, c.maskMode, 0.12f, c.edgeSmooth, c.frameDt, restore,
                            &s->motion, MotionSettings{c.motionSens, c.motionDecay});
            const Image fusedField = Read(fused.mask.Stabilised().Newest());
            const Image fusedMotion = Read(fused.motion.Pair().Newest());
            EXPECT_EQ(FirstDifference(fusedField, Read(separate.mask.Stabilised().Newest())), "")
                << c.name << ", mask field, frame " << f;
            EXPECT_EQ(FirstDifference(fusedMotion, Read(separate.motion.Pair().Newest())), "")
                << c.name << ", motion field, frame " << f;
            EXPECT_EQ(fused.mask.Warm().counter, separate.mask.Warm().counter) << c.name;
            EXPECT_EQ(fused.motion.Warm().counter, separate.motion.Warm().counter) << c.name;
            for (int i = 1; i < fusedMotion.width * fusedMotion.height * 4; i += 4)
                moving += fusedMotion.texels[size_t(i)] > 0.0f;
            // Where the smoothing carried the previous field over, the history reached the result.
            if (f >= 2 && c.edgeSmooth > 0.001f)
                for (size_t i = 0; i < fusedField.texels.size(); ++i)
                    smoothed += fusedField.texels[i] != previousField.texels[i];
            previousField = fusedField;
        }
        std::printf("[ fused fields ] %-34s %s moving texels %d, changed by the smoothing %d\n", c.name,
                    standIn ? "(footage missing: the made subject)" : "", moving, smoothed);
        // The comparison is of fields that show something: motion was measured, the smoothing had history.
        EXPECT_GT(moving, 0) << c.name;
        if (c.edgeSmooth > 0.001f) {
            EXPECT_GT(smoothed, 0) << c.name;
        }
    }
}

// The frame in both forms: every field it reads, and the picture drawn from them (the looks, the inertia, the
// debris that the motion field seeds, the motion reveal), equal to the bit.
TEST(FusedFieldsFrame, DrawsWhatTheSeparatePassesDraw) {
    constexpr int kW = 192, kH = 108, kClipFrames = 10;
    std::vector<std::vector<float>> frames = FootageFrames(kDancerClip.file, kDancerClip.start, kClipFrames, kW, kH);
    if (frames.empty())
        frames = MovingSubject(kClipFrames, kW, kH);
    ProbeHost fused(kW, kH, kW, kH), separate(kW, kH, kW, kH);
    separate.plugin.maskField.SetForm(MaskFieldForm::Separate);
    for (ProbeHost* host : {&fused, &separate})
        for (const auto& [name, value] : {std::pair<const char*, float>{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f},
                                          {"Inertia", 2.0f}, {"Debris", 1.0f}, {"Motion_Mode", 1.0f}})
            host->plugin.Set(name, value);
    for (int f = 0; f < kClipFrames; ++f) {
        for (ProbeHost* host : {&fused, &separate}) {
            host->FillInput(frames[size_t(f) % frames.size()]);
            ASSERT_EQ(host->Frame(f / 24.0), FF_SUCCESS);
        }
        const auto read = [](const ffglex::Framebuffer& target) {
            return Image(target.Width(), target.Height(), ReadTarget(target));
        };
        EXPECT_EQ(FirstDifference(read(fused.plugin.maskField.Stabilised().Newest()),
                                  read(separate.plugin.maskField.Stabilised().Newest())),
                  "")
            << "mask field, frame " << f;
        EXPECT_EQ(FirstDifference(read(fused.plugin.motionField.Pair().Newest()),
                                  read(separate.plugin.motionField.Pair().Newest())),
                  "")
            << "motion field, frame " << f;
        EXPECT_EQ(FirstDifference(read(fused.plugin.physicsField.Physics().Newest()),
                                  read(separate.plugin.physicsField.Physics().Newest())),
                  "")
            << "physics field, frame " << f;
        EXPECT_TRUE(fused.Output() == separate.Output()) << "picture, frame " << f;
    }
}

// What the fused blur rests on: a store into a half-float target keeps what fxHalfStored says, and that is not
// the nearest half (so a fused pass that rounded to nearest would differ).
TEST_F(AnalysisFusedFields, HalfFloatStoresRoundAsTheFusedBlurRoundsThem) {
    constexpr int kW = 64, kH = 36;
    Image values(kW, kH);
    std::mt19937 random(38);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), exponent(-26.0f, 0.0f);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Texel t;
            for (int ch = 0; ch < 4; ++ch) {
                // The field's range, the half subnormals below 2^-14, and some negatives.
                float v = ch == 0 ? unit(random) : std::exp2(exponent(random)) * (1.0f + unit(random));
                if (ch == 3 && x % 3 == 0)
                    v = -v;
                t[size_t(ch)] = v;
            }
            values.Set(x, y, t);
        }
    const GLuint source = Upload(values);

    static const ffglex::GLSLFile kProgram{"<half store>", R"(
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform float rounded;
void main()
{
    vec4 v = fxTexelAt(src, ivec2(0));
    fragColor = rounded > 0.5 ? vec4(fxHalfStored(v.r), fxHalfStored(v.g), fxHalfStored(v.b), fxHalfStored(v.a)) : v;
}
)"};
    ffglex::Shader& program = Program([](ffglex::Shader& p) {
        return ffglex::CompileInternalProgram(p, {&kSharedGLSL, &kProgram});
    });
    ffglex::Framebuffer& half = Target(kW, kH, GL_RGBA16F);
    ffglex::Framebuffer& full = Target(kW, kH, GL_RGBA32F);
    for (ffglex::Framebuffer* target : {&half, &full})
        RunFullscreenPass(*target, program, quad, {{0, "src", source}},
                          [&](ffglex::Shader& p) { p.Set("rounded", target == &full ? 1.0f : 0.0f); }, restore);
    const Image stored = Read(half), rounded = Read(full);
    EXPECT_EQ(FirstDifference(stored, rounded), "");

    // The stores truncate: against the nearest half, many differ, each by one step toward zero.
    int belowNearest = 0;
    for (size_t i = 0; i < values.texels.size(); ++i) {
        const double v = values.texels[i];
        const double step = std::fabs(v) < std::exp2(-14.0) ? std::exp2(-24.0)
                                                              : std::exp2(std::floor(std::log2(std::fabs(v))) - 10.0);
        const double nearest = std::nearbyint(v / step) * step;
        belowNearest += std::fabs(stored.texels[i]) < std::fabs(nearest);
        EXPECT_LE(std::fabs(stored.texels[i]), std::fabs(v)) << i;
    }
    EXPECT_GT(belowNearest, int(values.texels.size()) / 4);
}

}  // namespace
