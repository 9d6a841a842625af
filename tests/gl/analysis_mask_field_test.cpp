// Mask pass, blur passes and field stabiliser on real GL against the CPU reference.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "analysis/mask_field.h"
#include "generated/embedded_glsl.h"
#include "support/analysis_reference.h"

namespace {

using namespace analysis_reference;

// A 16 x 16 field over a 32 x 32 picture inside a 40 x 36 host texture: the taps fall on texel centres,
// and the opaque magenta padding shows up at once if maxUV is not applied.
constexpr int kField = 16;
constexpr int kPicture = 32;
constexpr int kHardwareW = 40, kHardwareH = 36;
constexpr float kMaxU = float(kPicture) / kHardwareW, kMaxV = float(kPicture) / kHardwareH;

Image HostInput(const std::function<Texel(int, int)>& picture) {
    return HostTexture(kPicture, kPicture, kHardwareW, kHardwareH, picture);
}

// Opaque subject of colour (0.9, 0.5, 0.2) on a transparent background, with a half-transparent rim.
Image KeyedDisc() {
    return HostInput([](int x, int y) {
        const double d = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
        const double a = d < 8 ? 1.0 : d < 10 ? 0.5 : 0.0;
        return Premultiplied(0.9, 0.5, 0.2, a);
    });
}

// Each field texel covers a 2 x 2 block of one grey: luma runs 0 .. 0.3 over the field; the last column is
// transparent but carries white colour, as some hosts leave it; every third row is half transparent.
double BandLuma(int fx, int fy) { return 0.3 * (fx + kField * fy) / double(kField * kField - 1); }
bool BandTransparent(int fx) { return fx == kField - 1; }
Image LumaBand() {
    return HostInput([](int x, int y) {
        const int fx = x / 2, fy = y / 2;
        if (BandTransparent(fx))
            return Texel{1, 1, 1, 0};
        const double l = BandLuma(fx, fy);
        return Premultiplied(l, l, l, fy % 3 == 0 ? 0.5 : 1.0);
    });
}

class AnalysisMaskPass : public PassRig {
protected:
    Image RunMask(const Image& input, float maskMode, float lumaKey) {
        ffglex::Shader& program = Program(CompileMaskProgram);
        ffglex::Framebuffer& target = Target(kField, kField);
        RunMaskPass(target, program, quad, Upload(input), kMaxU, kMaxV, 1.f / kField, 1.f / kField, maskMode,
                    lumaKey, restore);
        return Read(target);
    }
};

TEST_F(AnalysisMaskPass, MatchesReferenceForEveryMode) {
    struct Case {
        const char* name;
        Image input;
        float maskMode;
    };
    const Case cases[] = {
        {"alpha on keyed disc", KeyedDisc(), 0.f}, {"luma key", LumaBand(), 1.f},
        {"full frame", LumaBand(), 2.f},
        // The mode is rounded; anything unknown keys on alpha.
        {"0.4 is alpha", LumaBand(), 0.4f}, {"0.6 is luma", LumaBand(), 0.6f},
        {"1.6 is full frame", LumaBand(), 1.6f}, {"3 is alpha", LumaBand(), 3.f},
    };
    for (const Case& c : cases) {
        const Image gpu = RunMask(c.input, c.maskMode, 0.12f);
        const Image ref = Mask(c.input, kMaxU, kMaxV, kField, kField, c.maskMode, 0.12);
        EXPECT_TRUE(ImagesNear(gpu, ref, 1e-3, 2e-3)) << c.name;
    }
}

TEST_F(AnalysisMaskPass, AlphaModeSeesOnlyTheSubject) {
    const Image field = RunMask(KeyedDisc(), 0.f, 0.12f);
    const double subjectLuma = Luma(0.9, 0.5, 0.2);
    for (int y = 0; y < kField; ++y)
        for (int x = 0; x < kField; ++x) {
            const double d = std::hypot(2 * x + 1 - 16.0, 2 * y + 1 - 16.0);  // centre in picture texels
            if (d < 6) {
                EXPECT_NEAR(field.At(x, y)[0], 1.0, 1e-3) << x << "," << y;
                EXPECT_NEAR(field.At(x, y)[3], subjectLuma, 2e-3) << x << "," << y;
            } else if (d > 12) {
                EXPECT_EQ(field.At(x, y)[0], 0.0) << x << "," << y;
                EXPECT_EQ(field.At(x, y)[3], 0.0) << x << "," << y;
            }
        }
}

TEST_F(AnalysisMaskPass, LumaKeyBandAndTransparentPixels) {
    const Image field = RunMask(LumaBand(), 1.f, 0.12f);
    int below = 0, above = 0;
    for (int y = 0; y < kField; ++y)
        for (int x = 0; x < kField; ++x) {
            const double r = field.At(x, y)[0];
            if (BandTransparent(x)) {
                EXPECT_EQ(r, 0.0) << "transparent white at " << x << "," << y;
            } else if (BandLuma(x, y) <= 0.08) {
                EXPECT_EQ(r, 0.0) << x << "," << y;
                ++below;
            } else if (BandLuma(x, y) >= 0.16) {
                EXPECT_NEAR(r, 1.0, 1e-3) << x << "," << y;
                ++above;
            }
        }
    // The band really spans both sides of the key.
    EXPECT_GT(below, 10);
    EXPECT_GT(above, 10);

    // With the key at 0 even black counts half, yet a transparent pixel still never counts.
    const Image zeroKey = RunMask(LumaBand(), 1.f, 0.f);
    for (int y = 0; y < kField; ++y)
        EXPECT_EQ(zeroKey.At(kField - 1, y)[0], 0.0) << y;
}

class AnalysisBlurPasses : public PassRig {
protected:
    Image RunBlur(const Image& mask) {
        ffglex::Shader& program = Program(CompileBlurProgram);
        ffglex::Framebuffer& maskTarget = Target(mask.width, mask.height);
        ffglex::Framebuffer& scratch = Target(mask.width, mask.height);
        Fill(maskTarget, mask);
        RunBlurPasses(maskTarget, scratch, program, quad, restore);
        return Read(maskTarget);
    }
};

TEST_F(AnalysisBlurPasses, BlurOfAConstantIsTheConstant) {
    const Image blurred = RunBlur(Image(24, 16, Texel{0.7, 0, 0, 0.3}));
    EXPECT_TRUE(ImagesNear(blurred, Image(24, 16, Texel{0.7, 0.7, 0.7, 0.3}), 1e-3, 0));
}

TEST_F(AnalysisBlurPasses, SoftAndWideBlursOfASubject) {
    // Off-centre and near an edge, so the wide kernel runs into the clamped border on two sides.
    const Image mask = Generate(48, 32, [](int x, int y) {
        const double d = std::hypot(x + 0.5 - 12.0, y + 0.5 - 10.0);
        return Texel{Smoothstep(7.5, 5.5, d), 0.25, 0.75, 0.1 + 0.01 * x};
    });
    const Image blurred = RunBlur(mask);
    EXPECT_TRUE(ImagesNear(blurred, Blur(mask), 1e-3, 2e-3));
    // r and a pass both passes untouched.
    EXPECT_TRUE(ImagesNear(blurred, mask, 1e-3, 2e-3, {true, false, false, true}));
}

TEST_F(AnalysisBlurPasses, FullFrameFieldIsOneInEveryCoverageChannel) {
    ffglex::Shader& maskProgram = Program(CompileMaskProgram);
    ffglex::Shader& blurProgram = Program(CompileBlurProgram);
    ffglex::Framebuffer& maskTarget = Target(kField, kField);
    ffglex::Framebuffer& scratch = Target(kField, kField);
    const Image input = LumaBand();
    RunMaskPass(maskTarget, maskProgram, quad, Upload(input), kMaxU, kMaxV, 1.f / kField, 1.f / kField, 2.f, 0.12f,
                restore);
    RunBlurPasses(maskTarget, scratch, blurProgram, quad, restore);
    Image expected = Mask(input, kMaxU, kMaxV, kField, kField, 2.0, 0.12);
    for (int y = 0; y < kField; ++y)
        for (int x = 0; x < kField; ++x)
            expected.Set(x, y, {1, 1, 1, expected.At(x, y)[3]});
    EXPECT_TRUE(ImagesNear(Read(maskTarget), expected, 1e-3, 2e-3));
}

class AnalysisFieldStabiliser : public PassRig {};

TEST_F(AnalysisFieldStabiliser, FollowsAtTheFloorAndAtOnceOnJumps) {
    // Every channel changes by -0.5 .. 0.5 across x, from a slightly different base per channel.
    const Texel base{0.5, 0.45, 0.55, 0.5};
    auto delta = [](int x) { return -0.5 + x / 15.0; };
    const Image prev = Generate(16, 4, [&](int, int) { return base; });
    const Image cur = Generate(16, 4, [&](int x, int) {
        return Texel{base[0] + delta(x), base[1] + delta(x), base[2] + delta(x), base[3] + delta(x)};
    });

    struct Case {
        const char* name;
        float amin, warm;
    };
    const Case cases[] = {{"smoothing", 0.28f, 1.f}, {"cold copies", 0.28f, 0.f}, {"amin 1 copies", 1.f, 1.f}};
    for (const Case& c : cases) {
        ffglex::Shader& program = Program(CompileFieldStabiliserProgram);
        ffglex::Framebuffer& target = Target(16, 4);
        RunFieldStabiliserPass(target, program, quad, Upload(cur), Upload(prev), c.amin, c.warm, restore);
        const Image out = Read(target);
        EXPECT_TRUE(ImagesNear(out, FieldStabiliser(cur, prev, c.amin, c.warm), 1e-3, 2e-3)) << c.name;
        if (c.warm == 0.f || c.amin == 1.f) {
            EXPECT_TRUE(ImagesNear(out, cur, 1e-3, 2e-3)) << c.name;
        }
    }

    ffglex::Shader& program = Program(CompileFieldStabiliserProgram);
    ffglex::Framebuffer& target = Target(16, 4);
    RunFieldStabiliserPass(target, program, quad, Upload(cur), Upload(prev), 0.28f, 1.f, restore);
    const Image out = Read(target);
    for (int k = 0; k < 4; ++k) {
        // A change of 0.5 (and of 0.367 = at least 0.35) is taken over at once ...
        EXPECT_NEAR(out.At(0, 0)[k], cur.At(0, 0)[k], 1e-3);
        EXPECT_NEAR(out.At(2, 0)[k], cur.At(2, 0)[k], 1e-3);
        EXPECT_NEAR(out.At(15, 0)[k], cur.At(15, 0)[k], 1e-3);
        // ... a change below 0.06 moves by the floor only.
        EXPECT_NEAR(out.At(8, 0)[k], base[k] + 0.28 * delta(8), 1e-3);
    }
}

}  // namespace
