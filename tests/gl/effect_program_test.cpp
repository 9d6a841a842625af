// The composed effect program on real GL: the guarded maths, the Tintward colour keep and the output guard,
// each read back from a tiny float target and compared with a CPU reference of the same formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "generated/embedded_glsl.h"
#include "sdk/plugin.h"
#include "sdk/quad.h"
#include "sdk/scoped.h"
#include "sdk/shader.h"
#include "shaders/composer.h"
#include "support/gl_test_env.h"
#include "support/same_bits.h"
#include "unit/tintward_program_text.h"

namespace {

// One RGBA value. It holds premultiplied pixels, raw shader arguments and expected results alike,
// so nothing here enforces a range.
struct Vec4 {
    float r, g, b, a;
};
struct Vec3 {
    float x, y, z;
};

// ---------------------------------------------------------------------------------------------------------
// CPU reference of the GLSL, in single precision and in the same operation order.

float Fract(float x) { return x - std::floor(x); }
// NaN passes through: both comparisons with it are false, so max and min hand x back. SafePM
// therefore has to test for finite values before it clamps.
float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
// Written as a weighted sum, not x + (y - x) * t, so for finite inputs t = 0 gives exactly x and t
// = 1 gives exactly y.
float Mix(float x, float y, float t) { return x * (1.0f - t) + y * t; }
// The edge itself counts as passed: Step(0.3, 0.3) is 1. SafeSmoothstep relies on this when its
// two edges coincide.
float Step(float edge, float x) { return x < edge ? 0.0f : 1.0f; }

// Smoothstep that also accepts equal and reversed edges. Edges closer than 1e-20 become a step at
// a, which avoids 0/0. With reversed edges d is negative and the ramp falls: for 0.5, 0.2 and x =
// 0.1, -0.4 / -0.3 clamps to t = 1.
float SafeSmoothstep(float a, float b, float x) {
    const float d = b - a;
    const float t = std::fabs(d) < 1e-20f ? Step(a, x) : Clamp01((x - a) / d);
    return t * t * (3.0f - 2.0f * t);
}

// Hue, saturation and value, each nominally 0 to 1. The channels are ordered with Step and Mix
// instead of branches: p[0] is the larger of green and blue, q[0] the largest of all three, and d
// the largest minus the smallest. The third and fourth entries carry the hue offset that belongs
// to the ordering chosen.
Vec3 Rgb2Hsv(Vec3 c) {
    const float K[4] = {0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f};
    const float sp = Step(c.z, c.y);
    const float p[4] = {Mix(c.z, c.y, sp), Mix(c.y, c.z, sp), Mix(K[3], K[0], sp), Mix(K[2], K[1], sp)};
    const float sq = Step(p[0], c.x);
    const float q[4] = {Mix(p[0], c.x, sq), Mix(p[1], p[1], sq), Mix(p[3], p[2], sq), Mix(c.x, p[0], sq)};
    const float d = q[0] - std::min(q[3], q[1]);
    // The 1e-10 terms keep greys and black from dividing by zero: a grey has d = 0 and yields
    // saturation 0. For pure blue q is {1, 0, 2/3, 0} and d is 1, so the hue is 2/3.
    return {std::fabs(q[2] + (q[3] - q[1]) / (6.0f * d + 1e-10f)), d / (q[0] + 1e-10f), q[0]};
}

// Inverse of Rgb2Hsv for colours with a defined hue. Each channel is the same clamped triangle
// wave over the hue circle, shifted by a third. Saturation blends from white to that wave and
// value scales the result, so saturation 0 gives value in all three channels.
Vec3 Hsv2Rgb(Vec3 c) {
    const float offsets[3] = {0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        // For hue 2/3 the red, green and blue waves give 1, 1 and 3; after subtracting 1 and
        // clamping they are 0, 0 and 1, which is blue.
        const float p = std::fabs(Fract(c.x + offsets[i]) * 6.0f - 3.0f);
        out[i] = c.z * Mix(1.0f, Clamp01(p - 1.0f), c.y);
    }
    return {out[0], out[1], out[2]};
}

// The weights add up to 1, so a grey keeps its brightness, while pure red becomes 0.299.
float Luma(Vec3 c) { return c.x * 0.299f + c.y * 0.587f + c.z * 0.114f; }

// Forces a pixel into valid premultiplied form: alpha within 0 to 1 and no colour channel above
// alpha. For example {1.5, -0.2, 0.3, 2.0} becomes {1, 0, 0.3, 1}, and {0.3, 0.6, 0.9, 0.6} has
// its blue cut to 0.6.
Vec4 SafePM(Vec4 c) {
    // One NaN or infinite component clears the whole pixel. This must come before the clamps,
    // which would turn infinity into 1 and let NaN through.
    for (float v : {c.r, c.g, c.b, c.a})
        if (!std::isfinite(v))
            return {0.0f, 0.0f, 0.0f, 0.0f};
    // Alpha is clamped first because the clamped value is the ceiling for the colour channels.
    const float a = Clamp01(c.a);
    return {std::min(Clamp01(c.r), a), std::min(Clamp01(c.g), a), std::min(Clamp01(c.b), a), a};
}

// One setting of the Hue, Range, Softness, Sat_Boost and Mix uniforms. The same values feed the
// shader and the CPU reference; the name appears in failure messages.
struct KeepParams {
    const char* name;
    float hue, range, softness, satBoost, mix;
};

// How much of a pixel's own colour survives, from 0 (grey) to 1 (kept). It is the product of a hue
// gate and a saturation gate, so a pixel must pass both.
float Keep(const KeepParams& k, Vec3 hsv) {
    // Shortest distance around the hue circle, at most 0.5. For hue 0.02 and a kept hue of 0.98,
    // Fract(-0.46) is 0.54 and the distance is 0.04 rather than 0.96.
    const float dh = std::fabs(Fract(hsv.x - k.hue + 0.5f) - 0.5f);
    // The hue gate is 1 up to range and falls to 0 at range + softness. The saturation gate rises
    // from 0 at 0.15 to 1 at 0.3, which stops near-greys, whose hue means little, from being kept.
    return (1.0f - SafeSmoothstep(k.range, k.range + k.softness, dh)) * SafeSmoothstep(0.15f, 0.3f, hsv.y);
}

// The whole Tintward pixel with Volume_3D 0 (no shading), no displacement, no Studio 3D, no motion reveal.
Vec4 TintwardPixel(const KeepParams& k, Vec4 pm) {
    // The colour maths works on straight colour, so alpha is divided out first. At alpha 1e-4 or
    // below the colour is taken as black, which avoids dividing by zero.
    const Vec3 s = pm.a > 1e-4f ? Vec3{pm.r / pm.a, pm.g / pm.a, pm.b / pm.a} : Vec3{0.0f, 0.0f, 0.0f};
    const float L = Luma(s);
    const Vec3 hv = Rgb2Hsv(s);
    const float keep = Keep(k, hv);
    // Sat_Boost scales saturation but the cap keeps it at 1 or less; beyond that Hsv2Rgb would
    // push channels below zero.
    const Vec3 kept = Hsv2Rgb({hv.x, std::min(hv.y * k.satBoost, 1.0f), hv.z});
    const Vec3 col = {Mix(L, kept.x, keep), Mix(L, kept.y, keep), Mix(L, kept.z, keep)};
    // finish: the input colour is read at the same spot, which here is the same texel.
    const Vec3 orig = s;
    // Mix blends in straight colour, with the processed side clamped first. At 0 the input colour
    // comes through and at 1 the processed one replaces it.
    const Vec3 c = {Mix(orig.x, Clamp01(col.x), k.mix), Mix(orig.y, Clamp01(col.y), k.mix),
                    Mix(orig.z, Clamp01(col.z), k.mix)};
    const float aa = Mix(pm.a, Clamp01(pm.a), k.mix);
    // Colour is multiplied by the blended alpha again before the guard, which expects
    // premultiplied values.
    return SafePM({c.x * aa, c.y * aa, c.z * aa, aa});
}

Vec4 Premultiplied(Vec3 rgb, float a) { return {rgb.x * a, rgb.y * a, rgb.z * a, a}; }

// ---------------------------------------------------------------------------------------------------------

struct Sampler {
    // Name of the sampler uniform. The texture unit is not stored: Draw uses the entry's position
    // in its list.
    const char* name;
    GLuint texture;
};

// Holds one program, a quad to draw it with and a black texture for unused fields. A test calls
// CompileEffect before Draw, and Draw can then run repeatedly with other textures and uniforms.
class EffectProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestGL();
        ASSERT_TRUE(quad.Initialise());
        // A single transparent black texel is enough for every analysis field, whatever coordinate
        // is sampled, as long as the lookup is normalised and filtered or clamped inside it.
        zeroTexture = MakeTextureRGBA32F(1, 1, {0.0f, 0.0f, 0.0f, 0.0f});
    }
    // Compiles and drains the driver's compile messages. Mesa warns (at high debug severity) that the effect
    // reads fxUV before anything assigns it: a parse-order warning, as the generated main that assigns it
    // must come after the effect. Anything else the driver says is a fault.
    bool CompileEffect(const std::string& fragment) {
        const bool compiled = program.Compile(ffglqs::kEffectVertexShader, fragment);
        // Messages are collected right after the compile, so the tolerated warning does not reach
        // the check in TearDown.
        std::string messages = TakeGLErrors();
        std::string unexpected;
        // Goes through the messages line by line, so that one known warning cannot hide another
        // message beside it.
        for (size_t start = 0; start < messages.size();) {
            size_t end = messages.find('\n', start);
            // The last line may lack a newline; it then runs to the end of the text, and start
            // moves past the end, which finishes the loop.
            if (end == std::string::npos)
                end = messages.size();
            const std::string line = messages.substr(start, end - start);
            if (!line.empty() && line.find("warning: `fxUV' used uninitialized") == std::string::npos)
                unexpected += line + "\n";
            start = end + 1;
        }
        EXPECT_EQ(unexpected, "");
        return compiled;
    }
    // The resources are released before the error check, so GL errors raised by the release itself
    // fail the test too.
    void TearDown() override {
        program.FreeGLResources();
        quad.Release();
        DeleteTexture(zeroTexture);
        EXPECT_EQ(TakeGLErrors(), "");
    }

    // Draws the program over a width x height RGBA32F target and reads it back.
    std::vector<float> Draw(int width, int height, const std::vector<Sampler>& samplers,
                            const std::function<void(ffglex::Shader&)>& uniforms) {
        ffglex::Framebuffer target;
        EXPECT_TRUE(target.Allocate(width, height, GL_RGBA32F));
        // The draw needs a viewport the size of the target, so the current one is saved here and
        // put back afterwards.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        {
            // The inner block limits the scoped bindings to the draw; they end before the viewport
            // is restored and the target is read.
            ffglex::ScopedFBOBinding bindTarget(target.GetFBOHandle());
            ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
            glViewport(0, 0, width, height);
            for (size_t unit = 0; unit < samplers.size(); ++unit) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, samplers[unit].texture);
                // A GLSL sampler uniform holds the number of a texture unit, not the texture's own
                // name.
                program.SetInt(samplers[unit].name, static_cast<int>(unit));
            }
            // The caller's uniforms are set while the program is bound and before the quad is
            // drawn.
            uniforms(program);
            quad.Draw();
            // The index is unsigned, so the test comes before the decrement: six samplers visit
            // units 5 down to 0, and an empty list skips the body.
            for (size_t unit = samplers.size(); unit-- > 0;) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, 0);
            }
            glActiveTexture(GL_TEXTURE0);
        }
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        // The pixels are copied out before the target is released.
        std::vector<float> pixels = ReadTarget(target);
        target.Release();
        return pixels;
    }

    // Every analysis field reads as zero: no mask, no motion, no displacement.
    std::vector<Sampler> EffectSamplers(GLuint input) const {
        // The order decides the texture units, with the input on unit 0. The names must match the
        // sampler uniforms of the composed program.
        return {{"inputTexture", input}, {"maskField", zeroTexture}, {"physField", zeroTexture},
                {"physDisp", zeroTexture}, {"revealField", zeroTexture}, {"motionField", zeroTexture}};
    }

    ffglex::Shader program;
    ffglex::ScreenQuad quad;
    GLuint zeroTexture = 0;
};

// Pixels are packed as four floats each, so pixel 5 starts at float 20. The index is not checked.
Vec4 PixelAt(const std::vector<float>& pixels, size_t index) {
    return {pixels[index * 4], pixels[index * 4 + 1], pixels[index * 4 + 2], pixels[index * 4 + 3]};
}

// The framework's parameters at values that switch every optional step of the generated main off.
void SetQuietFramework(ffglex::Shader& p) {
    p.Set("Motion_Mode", 0.0f);
    p.Set("Motion", 1.0f);
    p.Set("Studio_3D", 0.0f);
    p.Set("Inertia", 1.0f);
    p.Set("Scope", 0.0f);
    p.Set("Mask_Source", 0.0f);
    p.Set("Luma_Key", 0.12f);
    p.Set("time", 1.25f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Guarded maths. Arguments come from a texture so the driver cannot fold the calls at compile time.

TEST_F(EffectProgramTest, SafeMathAtItsEdges) {
    // Each output pixel evaluates one case. Its column in argsTex holds arguments A, B and C in
    // rows 0 to 2 and the operation number in row 3. Adding 0.5 before the int conversion rounds
    // the stored float to the nearest number. The op values here and in the case table must stay
    // in step.
    const char* const kMain = R"GLSL(
uniform sampler2D argsTex;
void main()
{
    int i = int(gl_FragCoord.x);
    vec4 A = texelFetch(argsTex, ivec2(i, 0), 0);
    vec4 B = texelFetch(argsTex, ivec2(i, 1), 0);
    vec4 C = texelFetch(argsTex, ivec2(i, 2), 0);
    int op = int(texelFetch(argsTex, ivec2(i, 3), 0).x + 0.5);
    vec4 r = vec4(0.0);
    if (op == 0) r = vec4(fxPow(A.x, A.y), 0.0, 0.0, 0.0);
    else if (op == 1) r = fxPow(A, B);
    else if (op == 2) r = vec4(fxSqrt(A.x), fxSqrt(A.yzw));
    else if (op == 3) r = vec4(fxLog(A.x), fxLog2(A.y), fxLog(A.zzz).x, fxLog2(A.www).x);
    else if (op == 4) r = vec4(fxAtan(A.x, A.y), fxAtan(A.z), 0.0, 0.0);
    else if (op == 5) r = vec4(fxNormalize(A.xy), 0.0, 0.0);
    else if (op == 6) r = vec4(fxNormalize(A.xyz), 0.0);
    else if (op == 7) r = fxNormalize(A);
    else if (op == 8) r = vec4(fxSmoothstep(A.x, A.y, A.z), 0.0, 0.0, 0.0);
    else if (op == 9) r = fxSmoothstep(A.x, A.y, B);
    else if (op == 10) r = fxSmoothstep(A, B, C);
    fragColor = r;
}
)GLSL";
    // One call and its expected result. Components the operation does not produce are expected to
    // be 0, and a tolerance of 0 demands an exact match.
    struct Case {
        const char* what;
        int op;
        Vec4 a, b, c;
        Vec4 want;
        float tolerance;
    };
    const float pi = 3.14159265f;
    const Vec4 none = {0.0f, 0.0f, 0.0f, 0.0f};
    // The negative-base pow case must stay first, because the check at the end of the test reads
    // pixel 0. In the last case the fourth component has edges 1 and 0 with x = 0.25, so t is 0.75
    // and the result 0.5625 * 1.5 = 0.84375.
    const Case cases[] = {
        {"pow of a negative base", 0, {-2.0f, 0.5f, 0, 0}, none, none, {1e-15f, 0, 0, 0}, 1e-18f},
        {"pow, ordinary", 0, {2.0f, 3.0f, 0, 0}, none, none, {8.0f, 0, 0, 0}, 1e-4f},
        {"pow vec4", 1, {-1.0f, 4.0f, 0.0f, 9.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, none, {1e-15f, 2.0f, 1e-15f, 3.0f}, 1e-4f},
        {"sqrt", 2, {-4.0f, 4.0f, -1e-30f, 0.25f}, none, none, {0.0f, 2.0f, 0.0f, 0.5f}, 1e-5f},
        {"log and log2 of zero and below", 3, {0.0f, 0.0f, -1.0f, 8.0f}, none, none,
         {std::log(1e-30f), std::log2(1e-30f), std::log(1e-30f), 3.0f}, 1e-3f},
        {"atan(0, 0)", 4, {0.0f, 0.0f, 1.0f, 0}, none, none, {0.0f, pi / 4.0f, 0, 0}, 1e-4f},
        {"atan of tiny arguments", 4, {1e-21f, -1e-21f, 0.0f, 0}, none, none, {0.0f, 0.0f, 0, 0}, 1e-6f},
        {"atan, ordinary", 4, {0.0f, -1.0f, 0.0f, 0}, none, none, {pi, 0.0f, 0, 0}, 1e-4f},
        {"atan, x zero only", 4, {1.0f, 0.0f, 0.0f, 0}, none, none, {pi / 2.0f, 0.0f, 0, 0}, 1e-4f},
        {"normalize zero vec2", 5, none, none, none, {0.0f, 0.0f, 0, 0}, 0.0f},
        {"normalize vec2", 5, {3.0f, 4.0f, 0, 0}, none, none, {0.6f, 0.8f, 0, 0}, 1e-5f},
        {"normalize zero vec3", 6, none, none, none, {0.0f, 0.0f, 1.0f, 0}, 0.0f},
        {"normalize vec3", 6, {0.0f, 3.0f, 4.0f, 0}, none, none, {0.0f, 0.6f, 0.8f, 0}, 1e-5f},
        {"normalize zero vec4", 7, none, none, none, none, 0.0f},
        {"normalize vec4", 7, {1.0f, 1.0f, 1.0f, 1.0f}, none, none, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-5f},
        {"equal edges, below", 8, {0.3f, 0.3f, 0.29f, 0}, none, none, none, 0.0f},
        {"equal edges, at", 8, {0.3f, 0.3f, 0.3f, 0}, none, none, {1.0f, 0, 0, 0}, 0.0f},
        {"equal edges, above", 8, {0.3f, 0.3f, 0.31f, 0}, none, none, {1.0f, 0, 0, 0}, 0.0f},
        {"reversed edges, below both", 8, {0.5f, 0.2f, 0.1f, 0}, none, none, {1.0f, 0, 0, 0}, 1e-6f},
        {"reversed edges, midpoint", 8, {0.5f, 0.2f, 0.35f, 0}, none, none, {0.5f, 0, 0, 0}, 1e-5f},
        {"ordinary quarter", 8, {0.0f, 1.0f, 0.25f, 0}, none, none, {0.15625f, 0, 0, 0}, 1e-6f},
        {"scalar edges, vector x", 9, {0.3f, 0.3f, 0, 0}, {0.2f, 0.3f, 0.4f, 0.3f}, none,
         {0.0f, 1.0f, 1.0f, 1.0f}, 0.0f},
        {"vector edges", 10, {0.0f, 0.5f, 0.3f, 1.0f}, {1.0f, 0.2f, 0.3f, 0.0f}, {0.5f, 0.1f, 0.3f, 0.25f},
         {0.5f, 1.0f, 1.0f, 0.84375f}, 1e-5f},
    };
    // The number of cases is also the width of the argument texture and of the target, giving one
    // column and one pixel per case.
    const int count = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    std::vector<float> args(static_cast<size_t>(count) * 4 * 4, 0.0f);
    for (int i = 0; i < count; ++i) {
        const Vec4 rows[4] = {cases[i].a, cases[i].b, cases[i].c, {static_cast<float>(cases[i].op), 0, 0, 0}};
        for (int row = 0; row < 4; ++row) {
            // The texture is stored row by row, so the same case in the next row lies count texels
            // further on.
            float* texel = &args[(static_cast<size_t>(row) * count + i) * 4];
            texel[0] = rows[row].r;
            texel[1] = rows[row].g;
            texel[2] = rows[row].b;
            texel[3] = rows[row].a;
        }
    }
    const GLuint argsTexture = MakeTextureRGBA32F(count, 4, args);
    // GLSL needs a function declared before it is called, so the guarded maths goes between the
    // header and the main that uses it.
    const std::string fragment = std::string(ffglqs::kFragmentHeader) + kSafeMathGLSL.text + kMain;
    ASSERT_TRUE(CompileEffect(fragment));
    const std::vector<float> pixels = Draw(count, 1, {{"argsTex", argsTexture}}, [](ffglex::Shader&) {});
    DeleteTexture(argsTexture);

    for (int i = 0; i < count; ++i) {
        const Vec4 got = PixelAt(pixels, static_cast<size_t>(i));
        const Vec4 want = cases[i].want;
        const float gotValues[4] = {got.r, got.g, got.b, got.a};
        const float wantValues[4] = {want.r, want.g, want.b, want.a};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(gotValues[k], wantValues[k], cases[i].tolerance) << cases[i].what << ", component " << k;
    }
    // About 1e-15, not NaN and not a flushed zero.
    EXPECT_GT(PixelAt(pixels, 0).r, 0.0f);
}

// Mesa is stricter than glslang in places; the variant texts must pass the driver too.
TEST_F(EffectProgramTest, VariantProgramsCompileOnTheDriver) {
    // The source calls plain pow, sqrt, log and a smoothstep with equal edges, and defines the
    // fxPre and fxState functions alongside main. This test compiles the resulting texts and draws
    // nothing.
    const char* source =
        "\nvec4 fxPre(vec2 uv) { return vec4(pow(uv.x, 2.5), sqrt(uv.y), log(uv.x), 1.0); }\n"
        "vec4 fxState(vec2 uv) { return stateCell(uv) * 0.5 + vec4(smoothstep(0.2, 0.2, uv.x)); }\n"
        "void main() { fragColor = preAt(i_uv / maxUV); }\n";
    EffectShaderSwitches switches = TintwardSwitches();
    switches.pre = true;
    switches.state = true;
    const ComposedEffectShader composed = ComposeEffectShaderTexts(source, switches);
    for (const std::string* text : {&composed.effect, &composed.state, &composed.pre}) {
        EXPECT_TRUE(CompileEffect(ProgramText(*text)));
        // The fixture has a single program object, so each text's program is freed before the next
        // is compiled.
        program.FreeGLResources();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Output guard, through a composed program whose effect only passes its input texel through safePM.

TEST_F(EffectProgramTest, SafePMGuardsThePremultipliedOutput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Covers colour above alpha, NaN and both infinities in different channels, values outside 0
    // to 1, colour with zero alpha, all negative, and valid opaque colour. The three non-finite
    // inputs are expected to come out fully zero.
    const std::vector<Vec4> inputs = {
        {0.8f, 0.2f, 0.1f, 0.5f},   {nan, 0.2f, 0.2f, 1.0f},  {0.2f, 0.2f, 0.2f, inf}, {0.1f, -inf, 0.1f, 0.5f},
        {1.5f, -0.2f, 0.3f, 2.0f},  {0.2f, 0.2f, 0.2f, 0.0f}, {-1.0f, -1.0f, -1.0f, -1.0f},
        {0.3f, 0.6f, 0.9f, 0.6f},   {0.25f, 0.5f, 0.75f, 1.0f},
    };
    std::vector<float> texels;
    for (const Vec4& v : inputs)
        texels.insert(texels.end(), {v.r, v.g, v.b, v.a});
    const int width = static_cast<int>(inputs.size());
    const GLuint input = MakeTextureRGBA32F(width, 1, texels);

    // texelFetch reads one exact texel without filtering, so a NaN or infinity cannot spread into
    // the neighbouring case.
    const char* source = "\nvoid main() { fragColor = safePM(texelFetch(inputTexture, ivec2(gl_FragCoord.xy), 0)); }\n";
    const std::string fragment = ProgramText(ComposeEffectShaderTexts(source, TintwardSwitches()).effect);
    ASSERT_TRUE(CompileEffect(fragment));
    const std::vector<float> pixels = Draw(width, 1, EffectSamplers(input), [&](ffglex::Shader& p) {
        SetQuietFramework(p);
        p.Set("resolution", static_cast<float>(width), 1.0f);
        p.Set("maxUV", 1.0f, 1.0f);
    });
    DeleteTexture(input);

    for (size_t i = 0; i < inputs.size(); ++i) {
        const Vec4 got = PixelAt(pixels, i);
        const Vec4 want = SafePM(inputs[i]);
        // The match is exact, with no tolerance, because the guard compares and clamps but does no
        // arithmetic that could round.
        EXPECT_EQ(DrawnValue(got.r), DrawnValue(want.r)) << "input " << i;
        EXPECT_EQ(DrawnValue(got.g), DrawnValue(want.g)) << "input " << i;
        EXPECT_EQ(DrawnValue(got.b), DrawnValue(want.b)) << "input " << i;
        EXPECT_EQ(DrawnValue(got.a), DrawnValue(want.a)) << "input " << i;
    }
    // The reference itself against the documented value.
    const Vec4 documented = SafePM(inputs[0]);
    // Input 0 has red 0.8 above its alpha of 0.5, so red is cut to 0.5, while green at 0.2 is
    // already below it and stays.
    EXPECT_FLOAT_EQ(documented.r, 0.5f);
    EXPECT_FLOAT_EQ(documented.g, 0.2f);
}

// ---------------------------------------------------------------------------------------------------------
// The Tintward colour keep over a 4x4 picture, straight from its own texture and padded inside a larger one.

namespace {

struct PictureColour {
    const char* what;
    Vec3 hsv;  // the colour is built from HSV so hue and saturation sit where the case wants them
    // Coverage that PicturePM multiplies into the colour; 0 gives an all-zero pixel, whatever the
    // hue says.
    float alpha;
};

// Sixteen colours fill the 4x4 picture row by row. TintwardReference picks several by index, so
// inserting or reordering entries changes what it checks.
const PictureColour kPicture[16] = {
    {"pure red", {0.0f, 1.0f, 1.0f}, 1.0f},
    {"hue 0.02", {0.02f, 0.8f, 0.9f}, 1.0f},
    {"hue 0.15", {0.15f, 0.7f, 0.7f}, 1.0f},
    {"hue 0.5", {0.5f, 0.9f, 0.8f}, 1.0f},
    {"saturation 0.1 at the kept hue", {0.15f, 0.1f, 0.9f}, 1.0f},
    {"saturation 0.225 at the kept hue", {0.15f, 0.225f, 0.9f}, 1.0f},
    {"grey", {0.0f, 0.0f, 0.5f}, 1.0f},
    {"black", {0.0f, 0.0f, 0.0f}, 1.0f},
    {"transparent", {0.15f, 0.8f, 0.8f}, 0.0f},
    {"half-covered yellow", {0.14f, 0.85f, 0.9f}, 0.5f},
    {"hue 0.95", {0.95f, 0.7f, 0.8f}, 1.0f},
    {"hue 0.25, alpha 0.8", {0.25f, 0.7f, 0.6f}, 0.8f},
    {"blue", {2.0f / 3.0f, 1.0f, 1.0f}, 1.0f},
    {"hue 0.12", {0.12f, 0.6f, 0.8f}, 1.0f},
    {"hue 0.21", {0.21f, 0.6f, 0.8f}, 1.0f},
    {"hue 0.24", {0.24f, 0.6f, 0.8f}, 1.0f},
};

// TintwardReference also uses these by index. The hard-edge set places Range at 0.095, between the
// distances 0.09 and 0.10 of picture hues 0.24 and 0.25 from the kept hue, so rounding cannot move
// either across the edge.
const KeepParams kParamSets[] = {
    {"defaults", 0.15f, 0.07f, 0.05f, 1.2f, 1.0f},
    {"red kept", 0.05f, 0.07f, 0.05f, 1.2f, 1.0f},
    {"cyan kept", 0.5f, 0.07f, 0.05f, 1.2f, 1.0f},
    {"hue wraps", 0.98f, 0.07f, 0.1f, 1.0f, 1.0f},
    {"hard edge", 0.15f, 0.095f, 0.0f, 1.0f, 1.0f},
    {"saturation doubled", 0.15f, 0.07f, 0.05f, 2.0f, 1.0f},
    {"saturation off", 0.15f, 0.07f, 0.05f, 0.0f, 1.0f},
    {"dry", 0.15f, 0.07f, 0.05f, 1.2f, 0.0f},
    {"half wet", 0.15f, 0.07f, 0.05f, 1.2f, 0.5f},
};

std::vector<Vec4> PicturePM() {
    std::vector<Vec4> pm;
    for (const PictureColour& c : kPicture)
        pm.push_back(c.alpha == 0.0f ? Vec4{0.0f, 0.0f, 0.0f, 0.0f} : Premultiplied(Hsv2Rgb(c.hsv), c.alpha));
    return pm;
}

// The picture in the lower-left corner of a texture of textureSize, the rest a colour that must never show.
GLuint UploadPicture(const std::vector<Vec4>& picture, int textureSize) {
    std::vector<float> texels;
    for (int y = 0; y < textureSize; ++y)
        for (int x = 0; x < textureSize; ++x) {
            // Opaque magenta fills the padding, so a lookup that strays outside the picture shows
            // up as a clear colour difference. At textureSize 4 there is no padding.
            const Vec4 v = x < 4 && y < 4 ? picture[static_cast<size_t>(y * 4 + x)] : Vec4{1.0f, 0.0f, 1.0f, 1.0f};
            texels.insert(texels.end(), {v.r, v.g, v.b, v.a});
        }
    return MakeTextureRGBA32F(textureSize, textureSize, texels);
}

}  // namespace

TEST_F(EffectProgramTest, TintwardKeepsOneHueAndGreysTheRest) {
    // Compiled once; the draws below change uniforms and textures and reuse the same program.
    ASSERT_TRUE(CompileEffect(TintwardProgramText()));
    const std::vector<Vec4> picture = PicturePM();
    const float tolerance = 1e-4f;

    for (int textureSize : {4, 8}) {
        const GLuint input = UploadPicture(picture, textureSize);
        // The fraction of the texture that the picture covers: 1 for a 4-texel texture and 0.5 for
        // an 8-texel one. The target stays 4x4 in both, so each pixel should land on its own
        // picture texel.
        const float maxUV = 4.0f / static_cast<float>(textureSize);
        for (const KeepParams& k : kParamSets) {
            const std::vector<float> pixels = Draw(4, 4, EffectSamplers(input), [&](ffglex::Shader& p) {
                SetQuietFramework(p);
                p.Set("resolution", 4.0f, 4.0f);
                p.Set("maxUV", maxUV, maxUV);
                p.Set("Hue", k.hue);
                p.Set("Range", k.range);
                p.Set("Softness", k.softness);
                p.Set("Sat_Boost", k.satBoost);
                p.Set("Volume_3D", 0.0f);
                p.Set("Mix", k.mix);
            });
            for (size_t i = 0; i < picture.size(); ++i) {
                const Vec4 got = PixelAt(pixels, i);
                // The expected value does not depend on textureSize, so the padded texture must
                // give the same picture as the tight one.
                const Vec4 want = TintwardPixel(k, picture[i]);
                const std::string where =
                    std::string(k.name) + ", " + kPicture[i].what + ", texture " + std::to_string(textureSize);
                EXPECT_NEAR(got.r, want.r, tolerance) << where;
                EXPECT_NEAR(got.g, want.g, tolerance) << where;
                EXPECT_NEAR(got.b, want.b, tolerance) << where;
                EXPECT_NEAR(got.a, want.a, tolerance) << where;
            }
        }
        DeleteTexture(input);
    }
}

// The reference above is only as good as its agreement with the documented behaviour; these pin it down.
TEST(TintwardReference, DocumentedCases) {
    const KeepParams defaults = kParamSets[0];
    const std::vector<Vec4> picture = PicturePM();
    auto pixel = [&](const KeepParams& k, size_t i) { return TintwardPixel(k, picture[i]); };

    // Red is kept in full colour near its hue and turns to its luma grey elsewhere.
    const Vec4 redKept = pixel(kParamSets[1], 0);
    // Red lies 0.05 from the kept hue 0.05, inside Range 0.07, so it is kept whole. The boost to
    // 1.2 is capped at saturation 1 and leaves it pure red.
    EXPECT_NEAR(redKept.r, 1.0f, 1e-6f);
    EXPECT_NEAR(redKept.g, 0.0f, 1e-6f);
    const Vec4 redGrey = pixel(kParamSets[2], 0);
    // Against the kept hue 0.5 red is as far away as the circle allows, so keep is 0 and each
    // channel becomes the luma, 0.299.
    EXPECT_NEAR(redGrey.r, 0.299f, 1e-6f);
    EXPECT_NEAR(redGrey.g, 0.299f, 1e-6f);
    EXPECT_NEAR(redGrey.b, 0.299f, 1e-6f);

    // The hue distance wraps around the circle.
    EXPECT_NEAR(Keep(kParamSets[3], Rgb2Hsv(Hsv2Rgb(kPicture[1].hsv))), 1.0f, 1e-6f);
    // Hue 0.95 is 0.03 from the kept 0.98, and hue 0.02 above is 0.04 from it across the wrap;
    // both are inside Range 0.07.
    EXPECT_NEAR(Keep(kParamSets[3], Rgb2Hsv(Hsv2Rgb(kPicture[10].hsv))), 1.0f, 1e-6f);

    // The saturation gate: nothing at 0.1, half at 0.225.
    EXPECT_EQ(Keep(defaults, Rgb2Hsv(Hsv2Rgb(kPicture[4].hsv))), 0.0f);
    // The hue matches exactly, so the saturation gate alone decides: (0.225 - 0.15) / 0.15 is 0.5,
    // and smoothstep maps 0.5 to 0.5.
    EXPECT_NEAR(Keep(defaults, Rgb2Hsv(Hsv2Rgb(kPicture[5].hsv))), 0.5f, 1e-4f);

    // Softness 0: a hard edge at Range (0.09 from the hue is kept, 0.10 is not).
    EXPECT_EQ(Keep(kParamSets[4], Rgb2Hsv(Hsv2Rgb(kPicture[15].hsv))), 1.0f);
    EXPECT_EQ(Keep(kParamSets[4], Rgb2Hsv(Hsv2Rgb(kPicture[11].hsv))), 0.0f);

    // Sat_Boost caps saturation at 1; Sat_Boost 0 leaves the HSV value as a grey.
    const Vec4 boosted = pixel(kParamSets[5], 2);
    // Saturation 0.7 doubled would be 1.4. The pixel is opaque, so its premultiplied colour can go
    // into Rgb2Hsv without dividing by alpha.
    EXPECT_NEAR(Rgb2Hsv({boosted.r, boosted.g, boosted.b}).y, 1.0f, 1e-5f);
    const Vec4 flat = pixel(kParamSets[6], 2);
    // The pixel is still kept, so its grey is the HSV value 0.7 and not the luma that a rejected
    // pixel would get.
    EXPECT_NEAR(flat.r, 0.7f, 1e-5f);
    EXPECT_NEAR(flat.g, 0.7f, 1e-5f);
    EXPECT_NEAR(flat.b, 0.7f, 1e-5f);

    // Mix 0 returns the input; a transparent pixel stays transparent at any mix.
    for (size_t i = 0; i < picture.size(); ++i) {
        // The input is divided by alpha and multiplied back even at Mix 0, hence a small tolerance
        // instead of exact equality.
        const Vec4 dry = pixel(kParamSets[7], i);
        EXPECT_NEAR(dry.r, picture[i].r, 1e-6f) << kPicture[i].what;
        EXPECT_NEAR(dry.a, picture[i].a, 1e-6f) << kPicture[i].what;
    }
    for (const KeepParams& k : kParamSets) {
        const Vec4 clear = pixel(k, 8);
        EXPECT_EQ(clear.a, 0.0f) << k.name;
        // SafePM leaves no negative channel, so a sum of 0 means that each channel is 0.
        EXPECT_EQ(clear.r + clear.g + clear.b, 0.0f) << k.name;
    }
}
