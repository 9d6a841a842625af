// Input stabiliser pass on real GL against the CPU reference.
#include <gtest/gtest.h>

#include <iterator>

#include "analysis/field_size.h"
#include "analysis/input_stage.h"
#include "generated/embedded_glsl.h"
#include "support/analysis_reference.h"

namespace {

using namespace analysis_reference;

// One situation per column (premultiplied previous output, premultiplied input), repeated over 4 rows.
struct Situation {
    const char* name;
    Texel prev, cur;
};
const Situation kSituations[] = {
    {"alpha wobbles by 0.05", Premultiplied(0.6, 0.5, 0.4, 0.5), Premultiplied(0.6, 0.5, 0.4, 0.55)},
    {"alpha jumps 0 to 1", {0, 0, 0, 0}, Premultiplied(0.2, 0.8, 0.4, 1)},
    // Nearly transparent now, with a colour that divided by its alpha would be pure red: the old colour stays.
    {"fading out", Premultiplied(0.5, 0.3, 0.2, 0.1), {0.01, 0, 0, 0.01}},
    {"gone", Premultiplied(0.5, 0.3, 0.2, 1), {0, 0, 0, 0}},
    {"opaque, new colour", Premultiplied(0.9, 0.1, 0.1, 1), Premultiplied(0.1, 0.7, 0.3, 1)},
    {"faint over nothing", {0, 0, 0, 0}, {0.005, 0.005, 0.005, 0.01}},
    {"steady half alpha", Premultiplied(0.3, 0.6, 0.9, 0.7), Premultiplied(0.3, 0.6, 0.9, 0.7)},
    {"alpha steps by 0.3", Premultiplied(0.4, 0.4, 0.8, 0.2), Premultiplied(0.8, 0.4, 0.4, 0.5)},
};
constexpr int kColumns = int(std::size(kSituations));

Image Column(bool current) {
    return Generate(kColumns, 4, [&](int x, int) { return current ? kSituations[x].cur : kSituations[x].prev; });
}

class AnalysisInputStabiliser : public PassRig {
protected:
    // Both builds: the copy here has the input's size, where reads at texel centres equal the filtered ones.
    Image Run(const Image& input, const Image& prev, float amin, float warm, GLenum format = GL_RGBA16F) {
        Image results[2];
        for (bool atTexels : {false, true}) {
            ffglex::Shader& program =
                Program([atTexels](ffglex::Shader& p) { return CompileInputStabiliserProgram(p, atTexels); });
            ffglex::Framebuffer& target = Target(input.width, input.height, format);
            RunInputStabiliserPass(target, program, quad, Upload(input), Upload(prev), 1.f, 1.f,
                                   TargetSize{input.width, input.height}, amin, warm, restore);
            results[atTexels] = Read(target);
        }
        EXPECT_TRUE(ImagesNear(results[1], results[0], 0.0, 0)) << "texel reads against filtered reads";
        return results[0];
    }
};

TEST_F(AnalysisInputStabiliser, MatchesReference) {
    const float amin = float(SmoothingFloor(0.8f, 1.f / 60.f));
    struct Case {
        const char* name;
        float amin, warm;
    };
    const Case cases[] = {{"smoothing", amin, 1.f}, {"cold", amin, 0.f}, {"Edge_Smooth 0", 1.f, 1.f}};
    const Image input = Column(true), prev = Column(false);
    for (const Case& c : cases) {
        const Image out = Run(input, prev, c.amin, c.warm);
        EXPECT_TRUE(ImagesNear(out, InputStabiliser(input, prev, c.amin, c.warm), 1e-3, 2e-3)) << c.name;
        // Without smoothing alpha is the input's.
        if (c.warm == 0.f || c.amin == 1.f) {
            for (int x = 0; x < kColumns; ++x)
                EXPECT_NEAR(out.At(x, 1)[3], input.At(x, 1)[3], 1e-3) << c.name << ": " << kSituations[x].name;
        }
    }
}

TEST_F(AnalysisInputStabiliser, EdgeSmoothAtSixtyFramesPerSecond) {
    const Image input = Column(true), prev = Column(false);
    const Image out = Run(input, prev, float(SmoothingFloor(0.8f, 1.f / 60.f)), 1.f);
    // The wobbling alpha moves 28 % of the way, colour unchanged.
    EXPECT_NEAR(out.At(0, 2)[3], 0.5 + 0.28 * 0.05, 5e-4);
    EXPECT_NEAR(out.At(0, 2)[0] / out.At(0, 2)[3], 0.6, 2e-3);
    // A jump from 0 to 1 is taken at once.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(out.At(1, 2)[size_t(c)], input.At(1, 2)[size_t(c)], 1e-3);
    // Fading out: alpha 0.1 + 0.28 * (0.01 - 0.1), in the previous colour.
    const double fadeAlpha = 0.1 + 0.28 * (0.01 - 0.1);
    EXPECT_NEAR(out.At(2, 2)[3], fadeAlpha, 2e-4);
    EXPECT_NEAR(out.At(2, 2)[0], 0.5 * fadeAlpha, 2e-4);
    EXPECT_NEAR(out.At(2, 2)[1], 0.3 * fadeAlpha, 2e-4);
    EXPECT_NEAR(out.At(2, 2)[2], 0.2 * fadeAlpha, 2e-4);
    // Opaque in, opaque before: the input as it is.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(out.At(4, 2)[size_t(c)], input.At(4, 2)[size_t(c)], 1e-3);
}

TEST_F(AnalysisInputStabiliser, OpaqueEightBitPictureIsPassedUnchanged) {
    // Production formats: an 8-bit host texture into an 8-bit stabiliser target, previous frame opaque too.
    Image picture = Generate(16, 16, [](int x, int y) { return Texel{x / 15.0, y / 15.0, (x * y % 7) / 6.0, 1}; });
    Image before = Generate(16, 16, [](int x, int y) { return Texel{0.5, 0.2, y / 15.0, 1}; });
    ffglex::Shader& program = Program([](ffglex::Shader& p) { return CompileInputStabiliserProgram(p, true); });
    ffglex::Framebuffer& target = Target(16, 16, GL_RGBA8);
    const GLuint inputTex = Upload8(picture), prevTex = Upload8(before);
    RunInputStabiliserPass(target, program, quad, inputTex, prevTex, 1.f, 1.f, TargetSize{16, 16}, 0.28f, 1.f, restore);
    EXPECT_TRUE(ImagesNear(Read(target), picture, 1e-6, 0));
}

}  // namespace
