// Motion field and motion reveal passes on real GL against the CPU reference.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

#include "analysis/field_size.h"
#include "analysis/motion_field.h"
#include "analysis/input_stage.h"
#include "generated/embedded_glsl.h"
#include "support/analysis_reference.h"

namespace {

using namespace analysis_reference;

// 16 x 16 field over a 32 x 32 picture in a padded 40 x 36 host texture (taps on texel centres).
constexpr int kField = 16;
// The picture's share of the host texture. 0.8 * 40 and 0.889 * 36 both give 32 texels, so one of
// the 16 field texels covers a 2 x 2 block of the picture.
constexpr float kMaxU = 32.f / 40.f, kMaxV = 32.f / 36.f;

Image Picture(const std::function<Texel(int, int)>& picture) { return HostTexture(32, 32, 40, 36, picture); }

// A soft disc over a horizontal grey ramp.
Image StillPicture() {
    return Picture([](int x, int y) {
        const double d = std::hypot(x - 12.0, y - 18.0);
        // The grey runs from 0.2 at x = 0 to 0.82 at x = 31, so neighbouring field texels differ
        // by about 0.04. The disc adds an opaque core and, from radius 5 to 7, a rim of alpha 0.6.
        const double l = 0.2 + 0.02 * x;
        return d < 7 ? Premultiplied(0.9, 0.6, 0.3, d < 5 ? 1.0 : 0.6) : Premultiplied(l, l, l, 1.0);
    });
}

class AnalysisMotionPass : public PassRig {
protected:
    // The decay goes to the pass as it is, so it has to be the factor for this one frame. Tests
    // that start from a setting convert it with DecayFactor first, and must hand the reference the
    // same factor.
    Image RunMotion(const Image& input, const Image& prev, float sens, float decay, float warm) {
        ffglex::Shader& program = Program(CompileMotionProgram);
        ffglex::Framebuffer& target = Target(kField, kField);
        RunMotionPass(target, program, quad, Upload(input), Upload(prev), kMaxU, kMaxV, 1.f / kField,
                      1.f / kField, sens, decay, warm, restore);
        return Read(target);
    }
    // The field a previous frame of this very picture left, with the given history in r.
    static Image PreviousOf(const Image& input, const std::function<double(int, int)>& history) {
        // Only b of this reference run is used, the luminance of the picture per field texel. The
        // empty previous field, the zero decay and the zero warm therefore do not matter. Stored
        // as the previous luminance, it leaves the pass no change to measure beyond rounding.
        const Image luma = Motion(input, Image(kField, kField), kMaxU, kMaxV, 0.5, 0.0, 0.0);
        return Generate(kField, kField, [&](int x, int y) { return Texel{history(x, y), 0, luma.At(x, y)[2], 1}; });
    }
};

TEST_F(AnalysisMotionPass, StillPictureOnlyFadesTheHistory) {
    const Image input = StillPicture();
    const Image uniform = PreviousOf(input, [](int, int) { return 0.5; });
    // A single peak at (5, 7) and a plateau of 0.3 from column 12 on. Unlike the uniform history,
    // this one has slopes, so the spreading to neighbours shows in the result.
    const Image trail = PreviousOf(input, [](int x, int y) { return x == 5 && y == 7 ? 1.0 : x > 11 ? 0.3 : 0.0; });
    struct Case {
        const char* name;
        const Image& prev;
        float decay;
        double expectedUniform;  // < 0: not uniform
    };
    // 0.92 is the decay of one frame at 60 fps. A frame at 30 fps lasts twice as long and gets
    // 0.92 * 0.92 = 0.8464, so a history of 0.5 falls to 0.46 or to 0.4232.
    const float decay60 = float(DecayFactor(0.92f, 1.f / 60.f));
    const float decay30 = float(DecayFactor(0.92f, 1.f / 30.f));
    const Case cases[] = {
        {"uniform at 60 fps", uniform, decay60, 0.5 * 0.92},
        {"uniform at 30 fps", uniform, decay30, 0.5 * 0.92 * 0.92},
        {"diffusing trail", trail, decay60, -1},
    };
    for (const Case& c : cases) {
        const Image out = RunMotion(input, c.prev, 0.6f, c.decay, 1.f);
        EXPECT_TRUE(ImagesNear(out, Motion(input, c.prev, kMaxU, kMaxV, 0.6, c.decay, 1.0), 1e-3, 2e-3)) << c.name;
        for (int y = 0; y < kField; ++y)
            for (int x = 0; x < kField; ++x) {
                // Exact zero can be asked for because raw only starts above a threshold, which
                // swallows the small differences between the luminance computed on the CPU and on
                // the GPU.
                EXPECT_EQ(out.At(x, y)[1], 0.0) << c.name << " raw at " << x << "," << y;
                if (c.expectedUniform >= 0) {
                    // Edge texels are checked too: diffusion at the border must not mix in zeros
                    // from outside the field, or the uniform value would sag there.
                    EXPECT_NEAR(out.At(x, y)[0], c.expectedUniform, 1e-3) << c.name << " at " << x << "," << y;
                }
            }
    }
}

// Field texels of one opaque grey 0.5; the previous luminance differs by a chosen amount per column.
struct ThresholdCase {
    const char* name;
    float sens;
    double start, full;  // the change at which raw starts, and at which it is complete
};

TEST_F(AnalysisMotionPass, SensitivitySetsTheLumaThresholds) {
    const Image input = Picture([](int, int) { return Texel{0.5, 0.5, 0.5, 1}; });
    const ThresholdCase cases[] = {{"Motion_Sens 1", 1.f, 0.012, 0.05}, {"Motion_Sens 0", 0.f, 0.14, 0.37}};
    for (const ThresholdCase& c : cases) {
        // Columns: no change, the start, a quarter, the middle, the full change, beyond, and the same darker.
        const double changes[] = {0.0,
                                  c.start,
                                  c.start + 0.25 * (c.full - c.start),
                                  0.5 * (c.start + c.full),
                                  c.full,
                                  c.full + 0.1,
                                  -c.full};
        // The change sits in the previous luminance, b, while the picture stays at 0.5. For
        // sensitivity 1 the columns hold 0, 0.012, 0.0215, 0.031, 0.05, 0.15 and -0.05. Columns
        // past the seventh repeat the last entry, as the index is capped.
        const Image prev = Generate(kField, kField, [&](int x, int) {
            return Texel{0, 0, 0.5 + changes[std::min<size_t>(size_t(x), std::size(changes) - 1)], 1};
        });
        const Image out = RunMotion(input, prev, c.sens, 0.92f, 1.f);
        EXPECT_TRUE(ImagesNear(out, Motion(input, prev, kMaxU, kMaxV, c.sens, 0.92, 1.0), 1e-3, 2e-3)) << c.name;
        EXPECT_EQ(out.At(0, 3)[1], 0.0) << c.name;
        EXPECT_NEAR(out.At(1, 3)[1], 0.0, 1e-3) << c.name;
        // Halfway between the thresholds a straight ramp and a smoothstep both give 0.5, so this
        // value does not settle the curve's shape. The quarter column does, 0.25 against about
        // 0.16, and only the comparison with the reference checks it.
        EXPECT_NEAR(out.At(3, 3)[1], 0.5, 1e-3) << c.name;
        EXPECT_NEAR(out.At(4, 3)[1], 1.0, 1e-3) << c.name;
        EXPECT_NEAR(out.At(5, 3)[1], 1.0, 1e-3) << c.name;
        EXPECT_NEAR(out.At(6, 3)[1], 1.0, 1e-3) << c.name;
        // The history is never below this frame's motion.
        EXPECT_NEAR(out.At(4, 3)[0], 1.0, 1e-3) << c.name;
    }
}

TEST_F(AnalysisMotionPass, ColdFieldMeasuresNothingButKeepsTheReference) {
    const Image input = StillPicture();
    // The picture's luminance stays at or below 0.82, so against a previous 1.0 a warm pass at
    // sensitivity 1 would report full motion everywhere. The 0.9 in g is there to show if the old
    // raw value leaks through.
    const Image prev = Generate(kField, kField, [](int, int) { return Texel{0.4, 0.9, 1.0, 1}; });
    const Image out = RunMotion(input, prev, 1.f, 0.5f, 0.f);
    const Image ref = Motion(input, prev, kMaxU, kMaxV, 1.0, 0.5, 0.0);
    EXPECT_TRUE(ImagesNear(out, ref, 1e-3, 2e-3));
    for (int y = 0; y < kField; ++y)
        for (int x = 0; x < kField; ++x) {
            EXPECT_EQ(out.At(x, y)[1], 0.0);
            // The history still decays while cold: 0.4 * 0.5 = 0.2.
            EXPECT_NEAR(out.At(x, y)[0], 0.2, 1e-3);
        }
}

TEST_F(AnalysisMotionPass, NoDecayLeavesOnlyThisFramesMotion) {
    const Image input = StillPicture();
    // A full history everywhere; the left half saw this very picture, the right half something else.
    Image prev = PreviousOf(input, [](int, int) { return 1.0; });
    // A previous luminance of 5 lies far outside what the picture can reach, so every texel in the
    // right half counts as fully moved, whatever its colour.
    for (int y = 0; y < kField; ++y)
        for (int x = 8; x < kField; ++x)
            prev.Set(x, y, Texel{1.0, 0, 5.0, 1});
    const Image out = RunMotion(input, prev, 0.6f, float(DecayFactor(0.f, 1.f / 60.f)), 1.f);
    EXPECT_TRUE(ImagesNear(out, Motion(input, prev, kMaxU, kMaxV, 0.6, 0.0, 1.0), 1e-3, 2e-3));
    for (int y = 0; y < kField; ++y)
        for (int x = 0; x < kField; ++x) {
            // With a decay of exactly 0 nothing of the full history may survive, not even what
            // diffuses across the border between the halves. That allows exact comparisons here.
            EXPECT_EQ(out.At(x, y)[0], out.At(x, y)[1]) << x << "," << y;
            EXPECT_EQ(out.At(x, y)[0], x < 8 ? 0.0 : 1.0) << x << "," << y;
        }
}

// The reveal runs on 8-bit pictures at the stabilised input's size.
class AnalysisRevealPass : public PassRig {
protected:
    static constexpr int kSize = 16;
    // Comes to 0.074. The pass and the reference both take this one value, so they cannot drift
    // apart.
    const float thr = 0.14f - 0.11f * 0.6f;

    static Image Base() {
        return Generate(kSize, kSize, [](int x, int y) { return Premultiplied(0.3 + 0.02 * x, 0.4, 0.2 + 0.01 * y, 1); });
    }
    // Base with the texels for which changed(x, y) holds made much brighter.
    static Image Changed(const std::function<bool(int, int)>& changed) {
        // Base reaches at most 0.6, 0.4 and 0.35 in its channels, so a changed texel differs by at
        // least 0.35 in each, well over thr.
        Image out = Base();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (changed(x, y))
                    out.Set(x, y, Premultiplied(0.95, 0.95, 0.9, 1));
        return out;
    }
    // Both builds: the copy here has the host texture's size, where reads at texel centres equal filtered ones.
    Image RunReveal(Image cur, Image prev, Image hist, float decay, float warm, Image* expected) {
        // Indexed by the flag: 0 holds the filtered build, 1 the build that reads texels.
        Image results[2];
        // Uploaded once, so both builds read the very same textures. The images are this method's
        // own copies, which keeps the callers' const images as they were.
        const GLuint curTex = Upload8(cur), prevTex = Upload8(prev), histTex = Upload8(hist);
        for (bool atTexels : {false, true}) {
            ffglex::Shader& program =
                Program([atTexels](ffglex::Shader& p) { return CompileRevealProgram(p, atTexels); });
            ffglex::Framebuffer& target = Target(kSize, kSize, GL_RGBA8);
            RunRevealPass(target, program, quad, curTex, prevTex, histTex, 1.f / kSize, 1.f / kSize, 1.f, 1.f,
                          TargetSize{kSize, kSize}, thr, decay, warm, restore);
            results[atTexels] = Read(target);
        }
        EXPECT_TRUE(ImagesNear(results[1], results[0], 0.0, 0)) << "texel reads against filtered reads";
        *expected = Reveal(cur, prev, hist, thr, decay, warm);
        return results[0];
    }
    // Takes the peak of g, this frame's raw motion, so a test need not know which texels around a
    // patch respond.
    static double MaxRaw(const Image& out) {
        double m = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                m = std::max(m, out.At(x, y)[1]);
        return m;
    }
};

TEST_F(AnalysisRevealPass, IsolatedFlickerIsIgnoredAndPatchesCount) {
    const Image noHistory(kSize, kSize, Texel{0, 0, 0, 1});
    const Image base = Base();
    // Black throughout, half transparent in a 3 x 3 block: only alpha tells the frames apart.
    const Image black(kSize, kSize, Texel{0, 0, 0, 1});
    Image blackFading = black;
    for (int y = 6; y <= 8; ++y)
        for (int x = 6; x <= 8; ++x)
            blackFading.Set(x, y, Texel{0, 0, 0, 0.5});
    struct Case {
        const char* name;
        // Held by value because Changed returns temporaries; prev can be a reference, as base and
        // black outlive the array.
        Image cur;
        const Image& prev;
        double maxRaw;
    };
    // The cases bracket the rule: two adjacent texels give nothing, six in a block give the full
    // 1.0. Where between them the response starts is not pinned down here.
    const Case cases[] = {
        {"one texel", Changed([](int x, int y) { return x == 5 && y == 5; }), base, 0.0},
        {"two texels", Changed([](int x, int y) { return y == 5 && (x == 5 || x == 6); }), base, 0.0},
        {"2 x 3 patch", Changed([](int x, int y) { return x >= 8 && x <= 9 && y >= 8 && y <= 10; }), base, 1.0},
        {"alpha only", blackFading, black, 1.0},
        {"nothing", base, base, 0.0},
    };
    for (const Case& c : cases) {
        // RunReveal writes the reference through this pointer without a check, so it must point to
        // a real image.
        Image expected;
        const Image out = RunReveal(c.cur, c.prev, noHistory, 0.92f, 1.f, &expected);
        // The target has 8 bits per channel. The tolerance leaves room for rounding, at most about
        // 0.002, but stays below one full step of 1/255, about 0.0039.
        EXPECT_TRUE(ImagesNear(out, expected, 3e-3, 0)) << c.name;
        EXPECT_NEAR(MaxRaw(out), c.maxRaw, 3e-3) << c.name;
    }
}

TEST_F(AnalysisRevealPass, HistoryFadesAndColdRevealShowsNoNewMotion) {
    const Image base = Base();
    const Image patch = Changed([](int x, int y) { return x >= 4 && x <= 8 && y >= 4 && y <= 8; });
    const Image uniform(kSize, kSize, Texel{0.6, 0, 0, 1});
    // One bright texel over a level 0.2 history, so diffusion has something to spread; the uniform
    // history could not show it.
    const Image spot = Generate(kSize, kSize, [](int x, int y) { return Texel{x == 12 && y == 3 ? 1.0 : 0.2, 0, 0, 1}; });
    struct Case {
        const char* name;
        const Image& cur;
        const Image& hist;
        float decay, warm;
    };
    const Case cases[] = {
        {"still, uniform history", base, uniform, 0.92f, 1.f},
        {"still, spot history", base, spot, 0.92f, 1.f},
        {"patch while cold", patch, spot, 0.92f, 0.f},
        {"patch, no decay", patch, uniform, 0.f, 1.f},
    };
    for (const Case& c : cases) {
        Image expected;
        const Image out = RunReveal(c.cur, base, c.hist, c.decay, c.warm, &expected);
        EXPECT_TRUE(ImagesNear(out, expected, 3e-3, 0)) << c.name;
        if (c.warm == 0.f) {
            // The 5 x 5 patch is large enough to count as motion, so only the cold state can hold
            // raw at zero.
            EXPECT_EQ(MaxRaw(out), 0.0) << c.name;
        }
    }
    // The diffusion weights sum to one: a uniform history only fades.
    Image expected;
    // The reference is filled in but not used; the expected value is worked out by hand. 0.6 is
    // stored as 153 / 255, and one frame's decay takes it to 0.552, which the 8-bit target holds
    // as 141 / 255, about 0.553.
    const Image out = RunReveal(base, base, uniform, 0.92f, 1.f, &expected);
    EXPECT_NEAR(out.At(7, 7)[0], std::round(0.6 * 255) / 255 * 0.92, 3e-3);
}

}  // namespace
