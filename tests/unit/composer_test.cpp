#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shaders/common_library_glsl.h"
#include "shaders/composer.h"
#include "shaders/generated_main_glsl.h"
#include "shaders/safe_math_glsl.h"
#include "shaders/vuvu_tintward_glsl.h"

namespace {

struct RewriteCase {
    const char* what;
    const char* input;
    const char* expected;
};

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Defines(int genericInertia, int make3D, int motionReveal) {
    return "#define FX_GENERIC_INERTIA " + std::to_string(genericInertia) + "\n#define FX_MAKE_3D " +
           std::to_string(make3D) + "\n#define FX_MOTION_REVEAL " + std::to_string(motionReveal) +
           "\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
}

}  // namespace

TEST(ComposerReplaceCalls, OneRuleOverTheWholeText) {
    const RewriteCase cases[] = {
        {"at text start", "sqrt(x)", "fxSqrt(x)"},
        {"after an operator", "a=sqrt(x)*sqrt(y)", "a=fxSqrt(x)*fxSqrt(y)"},
        {"nested", "sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))"},
        {"blanks and tabs before the parenthesis stay", "y = sqrt \t (x);", "y = fxSqrt \t (x);"},
        {"line break before the parenthesis", "y = sqrt\n(x);", "y = sqrt\n(x);"},
        {"blank then line break", "y = sqrt \n(x);", "y = sqrt \n(x);"},
        {"name ends the text", "y = sqrt", "y = sqrt"},
        {"blanks up to the end", "y = sqrt  \t", "y = sqrt  \t"},
        {"longer identifier after", "sqrtf(x) + sqrt_2(x)", "sqrtf(x) + sqrt_2(x)"},
        {"inversesqrt", "inversesqrt(x)", "inversesqrt(x)"},
        {"identifier ending in the name", "mysqrt(x) + _sqrt(x) + v2sqrt(x)", "mysqrt(x) + _sqrt(x) + v2sqrt(x)"},
        {"after a dot", "v.sqrt(x)", "v.sqrt(x)"},
        {"first fails, second passes", "sqrt sqrt(x)", "sqrt fxSqrt(x)"},
        {"comments are not special", "// sqrt(x)\n", "// fxSqrt(x)\n"},
        {"no occurrence", "float x = 1.0;", "float x = 1.0;"},
        {"empty text", "", ""},
    };
    for (const RewriteCase& c : cases) {
        std::string text = c.input;
        ReplaceCalls(text, "sqrt", "fxSqrt");
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST(ComposerReplaceCalls, ResumesAfterTheReplacement) {
    // A replacement that contains its own name must not be matched again, or the rule would never finish.
    std::string text = "f(1) + f(2)";
    ReplaceCalls(text, "f", "f f");
    EXPECT_EQ(text, "f f(1) + f f(2)");
}

TEST(ComposerRewriteSafeCalls, SevenRulesInOrder) {
    const RewriteCase cases[] = {
        {"smoothstep", "smoothstep(a, b, x)", "fxSmoothstep(a, b, x)"},
        {"normalize", "normalize(v)", "fxNormalize(v)"},
        {"pow", "pow(a, b)", "fxPow(a, b)"},
        {"atan", "atan(y, x) + atan(t)", "fxAtan(y, x) + fxAtan(t)"},
        {"log2 is its own rule, log never touches it", "log2(x)", "fxLog2(x)"},
        {"log next to log2", "log(x)+log2(y)+log (z)", "fxLog(x)+fxLog2(y)+fxLog (z)"},
        {"inversesqrt stays", "inversesqrt(x)", "inversesqrt(x)"},
        {"prefixed identifiers stay", "_pow(a, b) + mysqrt(x) + power(x)", "_pow(a, b) + mysqrt(x) + power(x)"},
        {"member-like use stays", "s.log(x)", "s.log(x)"},
        {"other built-ins stay", "exp(x) + length(v) + exp2(x)", "exp(x) + length(v) + exp2(x)"},
        {"output is left alone", "fxSqrt(fxPow(a, b)) + fxLog2(fxLog(x))", "fxSqrt(fxPow(a, b)) + fxLog2(fxLog(x))"},
        {"nested mixed", "sqrt(pow(normalize(v).x, 2.0))", "fxSqrt(fxPow(fxNormalize(v).x, 2.0))"},
    };
    for (const RewriteCase& c : cases)
        EXPECT_EQ(RewriteSafeCalls(c.input), c.expected) << c.what;
}

TEST(ComposerRewriteSafeCalls, RewritingTwiceEqualsOnce) {
    const std::string once = RewriteSafeCalls(kCommonLibraryGLSL);
    EXPECT_NE(once, std::string(kCommonLibraryGLSL));
    EXPECT_EQ(RewriteSafeCalls(once), once);
    const std::string tintward = RewriteSafeCalls(kTintwardEffectSource);
    EXPECT_EQ(RewriteSafeCalls(tintward), tintward);
}

TEST(ComposerTexts, EachBlockStartsOnAFreshLine) {
    for (const char* text : {kSafeMathGLSL, kCommonLibraryGLSL, kGeneratedMainGLSL, kTintwardEffectSource})
        ASSERT_EQ(text[0], '\n');
    EXPECT_EQ(std::string(kTintwardEffectSource).rfind("\n\n//", 0), 0u);
    EXPECT_NE(std::string(kTintwardEffectSource).find("// end VUVU helpers"), std::string::npos);
    EXPECT_EQ(CountOf(kTintwardEffectSource, "void main()"), 1u);
}

TEST(ComposerCompose, BlocksInOrderWithOnlyTheEffectRedirected) {
    const char* source = "\nvec2 multi_uv;\nvoid main() { fragColor = vec4(sqrt(i_uv.x)); }\n";
    const std::string effect = "\nvec2 multfxUV;\nvoid fxMainOrv() { fragColor = vec4(fxSqrt(fxUV.x)); }\n";
    EffectShaderSwitches switches;
    switches.make3D = true;
    const ComposedEffectShader composed = ComposeEffectShaderTexts(source, switches);

    // The library and the generated main keep their own i_uv; the safe-math block is never rewritten.
    const std::string expected = Defines(1, 1, 0) + kSafeMathGLSL + RewriteSafeCalls(kCommonLibraryGLSL) + effect +
                                 RewriteSafeCalls(kGeneratedMainGLSL);
    EXPECT_EQ(composed.effect, expected);
    EXPECT_NE(composed.effect.find("return sqrt(max(x, 0.0));"), std::string::npos);
    EXPECT_TRUE(composed.pre.empty());
    EXPECT_TRUE(composed.state.empty());
}

TEST(ComposerCompose, TintwardDefinesAndRepeatability) {
    EffectShaderSwitches switches;
    switches.make3D = true;
    switches.motionReveal = true;
    const ComposedEffectShader first = ComposeEffectShaderTexts(kTintwardEffectSource, switches);
    const ComposedEffectShader second = ComposeEffectShaderTexts(kTintwardEffectSource, switches);

    EXPECT_TRUE(first.genericInertia);
    EXPECT_EQ(first.effect.rfind(Defines(1, 1, 1) + kSafeMathGLSL, 0), 0u);
    EXPECT_EQ(first.effect, second.effect);
    EXPECT_EQ(CountOf(first.effect, "void fxMainOrv()"), 1u);
    EXPECT_EQ(CountOf(first.effect, "void main()"), 1u);  // the generated one
    EXPECT_TRUE(first.pre.empty());
    EXPECT_TRUE(first.state.empty());
}

TEST(ComposerCompose, SwitchesReachTheDefines) {
    EffectShaderSwitches switches;
    EXPECT_EQ(ComposeEffectShaderTexts("void main() {}", switches).effect.rfind(Defines(1, 0, 0), 0), 0u);
    switches.motionReveal = true;
    EXPECT_EQ(ComposeEffectShaderTexts("void main() {}", switches).effect.rfind(Defines(1, 0, 1), 0), 0u);
}

TEST(ComposerCompose, GenericInertiaFollowsTheUntouchedSource) {
    struct Case {
        const char* source;
        bool genericInertia;
    };
    const Case cases[] = {
        {"void main() {}", true},
        {"// follows the body with inertia\nvoid main() {}", false},
        {"void main() { float k = Inertia; }", true},
        {"void main() { vec2 v = bodyVel(uv); }", false},
        {"void main() { vec2 v = bodyVelP(uv); }", false},
        {"void main() { vec2 v = inertiaD(uv); }", false},
        {"void main() { float bodyvel = 0.0; }", true},
        {"#define INERTIA 1\nvoid main() {}", true},
        {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeEffectShaderTexts(c.source, EffectShaderSwitches{}).genericInertia, c.genericInertia)
            << c.source;
}

TEST(ComposerCompose, OnlyTheFirstExactEntryPointIsRenamed) {
    struct Case {
        const char* source;
        const char* effect;
    };
    const Case cases[] = {
        {"void main() {}\nvoid main() {}\n", "void fxMainOrv() {}\nvoid main() {}\n"},
        {"void main( ) {}\n", "void main( ) {}\n"},
        {"void  main() {}\n", "void  main() {}\n"},
        {"void main(void) {}\n", "void main(void) {}\n"},
        {"void effect() {}\n", "void effect() {}\n"},
    };
    for (const Case& c : cases) {
        const ComposedEffectShader composed = ComposeEffectShaderTexts(c.source, EffectShaderSwitches{});
        const std::string expected = Defines(1, 0, 0) + kSafeMathGLSL + RewriteSafeCalls(kCommonLibraryGLSL) +
                                     c.effect + RewriteSafeCalls(kGeneratedMainGLSL);
        EXPECT_EQ(composed.effect, expected) << c.source;
    }
}

TEST(ComposerCompose, NullSourceComposesLikeAnEmptyOne) {
    const ComposedEffectShader fromNull = ComposeEffectShaderTexts(nullptr, EffectShaderSwitches{});
    const ComposedEffectShader fromEmpty = ComposeEffectShaderTexts("", EffectShaderSwitches{});
    EXPECT_EQ(fromNull.effect, fromEmpty.effect);
    EXPECT_TRUE(fromNull.genericInertia);
    EXPECT_EQ(CountOf(fromNull.effect, "fxMainOrv"), 1u);  // the call only: nothing to rename
}

TEST(ComposerCompose, VariantsRunTheEffectFunctionOverThePicture) {
    const char* source =
        "\nvec4 fxPre(vec2 uv) { return vec4(pow(uv.x, 2.0)); }\n"
        "vec4 fxState(vec2 uv) { return vec4(i_uv, 0.0, 1.0); }\n"
        "void main() { fragColor = fxPre(i_uv); }\n";
    const std::string effect =
        RewriteSafeCalls(std::string(kCommonLibraryGLSL) +
                         "\nvec4 fxPre(vec2 uv) { return vec4(pow(uv.x, 2.0)); }\n"
                         "vec4 fxState(vec2 uv) { return vec4(i_uv, 0.0, 1.0); }\n"
                         "void fxUnusedMainOrv() { fragColor = fxPre(i_uv); }\n");
    const std::string header = "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";

    EffectShaderSwitches switches;
    switches.make3D = true;
    switches.motionReveal = true;
    switches.pre = true;
    const ComposedEffectShader preOnly = ComposeEffectShaderTexts(source, switches);
    EXPECT_EQ(preOnly.pre, "#define FX_PRE 1\n" + header + kSafeMathGLSL + effect +
                               "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), "
                               "vec4( 65000.0 ) ); }\n");
    EXPECT_TRUE(preOnly.state.empty());

    switches.pre = false;
    switches.state = true;
    const ComposedEffectShader stateOnly = ComposeEffectShaderTexts(source, switches);
    EXPECT_TRUE(stateOnly.pre.empty());
    EXPECT_EQ(stateOnly.state, "#define FX_STATE 1\n" + header + kSafeMathGLSL + effect +
                                   "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), "
                                   "vec4( 65000.0 ) ); }\n");
    // The main program is unaffected by the variants.
    EXPECT_EQ(stateOnly.effect, preOnly.effect);
}
