// The composed program texts checked by a second, independent GLSL compiler (glslang), as the SDK would assemble
// them: header, effect inputs, the 21 parameter uniforms, composed text. Every program the framework compiles,
// internal ones included, is checked the same way on real GL in tests/gl/glsl_programs_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "shaders/composer.h"
#include "support/glslang.h"
#include "unit/tintward_program_text.h"

namespace {

using Validation = GlslangResult;

Validation ValidateFragment(const std::string& text) { return ValidateGLSL(text, "frag"); }

// The effect switches on both variants and gives each its function; the main program must compile too.
const char* const kVariantEffect = R"GLSL(
vec4 fxPre(vec2 uv) { return vec4(pow(uv.x, 2.5), sqrt(uv.y), log(uv.x), 1.0); }
vec4 fxState(vec2 uv) { return stateAt(uv) * 0.5 + vec4(smoothstep(0.2, 0.2, uv.x)); }
void main() { fragColor = preAt(i_uv / maxUV); }
)GLSL";

}  // namespace

TEST(GlslValidator, TintwardProgramCompiles) {
    const Validation v = ValidateFragment(TintwardProgramText());
    EXPECT_EQ(v.exitCode, 0) << v.output;
}

TEST(GlslValidator, VariantProgramsCompile) {
    EffectShaderSwitches switches = TintwardSwitches();
    switches.pre = true;
    switches.state = true;
    const ComposedEffectShader composed = ComposeEffectShaderTexts(kVariantEffect, switches);
    ASSERT_FALSE(composed.pre.empty());
    ASSERT_FALSE(composed.state.empty());
    for (const std::string* text : {&composed.effect, &composed.pre, &composed.state}) {
        const Validation v = ValidateFragment(ProgramText(*text));
        EXPECT_EQ(v.exitCode, 0) << v.output;
    }
}

TEST(GlslValidator, CallsTheGuardsDoNotCoverFailToCompile) {
    struct Case {
        const char* body;
        bool compiles;
    };
    // Each failing call has a passing twin, so the failure is the overload's and not the harness's.
    const Case cases[] = {
        {"vec2 r = atan(vec2(1.0), vec2(2.0));", false},
        {"vec2 r = vec2(atan(1.0, 2.0), atan(0.5));", true},
        {"vec2 r = log(vec2(1.0, 2.0));", false},
        {"vec2 r = log(vec3(1.0, 2.0, 3.0)).xy;", true},
        {"vec2 r = log2(vec2(1.0, 2.0));", false},
        {"vec2 r = pow(vec2(1.0), vec2(2.0)) + sqrt(vec2(4.0)) + normalize(vec2(1.0));", true},
        {"vec2 r = vec2(inversesqrt(4.0));", true},
    };
    for (const Case& c : cases) {
        const std::string source = std::string("\nvoid main() { ") + c.body + " fragColor = vec4(r, 0.0, 1.0); }\n";
        const ComposedEffectShader composed = ComposeEffectShaderTexts(source.c_str(), TintwardSwitches());
        const Validation v = ValidateFragment(ProgramText(composed.effect));
        EXPECT_EQ(v.exitCode == 0, c.compiles) << c.body << "\n" << v.output;
    }
}

TEST(GlslValidator, EntryPointNotWrittenExactlyFailsToCompile) {
    const char* sources[] = {"\nvoid main( ) { fragColor = vec4(1.0); }\n",
                             "\nvoid  main() { fragColor = vec4(1.0); }\n"};
    for (const char* source : sources) {
        const ComposedEffectShader composed = ComposeEffectShaderTexts(source, TintwardSwitches());
        EXPECT_NE(ValidateFragment(ProgramText(composed.effect)).exitCode, 0) << source;
    }
}
