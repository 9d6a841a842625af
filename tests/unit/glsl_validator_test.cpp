// The program texts checked by a second, independent GLSL compiler (glslang): the composed ones as the SDK would
// assemble them (header, effect inputs, the 21 parameter uniforms, composed text), and every embedded file that
// is a whole program by itself.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"
#include "sdk/plugin.h"
#include "shaders/composer.h"
#include "unit/tintward_program_text.h"

namespace {

struct Validation {
    int exitCode = -1;
    std::string output;
};

Validation Validate(const std::string& text, const char* stage) {
    Validation result;
    char path[] = "/tmp/fx_glsl_XXXXXX.glsl";
    const int fd = mkstemps(path, 5);
    if (fd < 0) {
        result.output = "cannot create a temporary file";
        return result;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (written) {
        const std::string command = std::string("glslangValidator -S ") + stage + " " + path + " 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof(buffer), pipe))
                result.output += buffer;
            const int status = pclose(pipe);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    unlink(path);
    return result;
}

Validation ValidateFragment(const std::string& text) { return Validate(text, "frag"); }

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

TEST(GlslValidator, EveryEmbeddedWholeProgramCompiles) {
    // A file that starts with #version is a program by itself; the others are pieces of the effect program,
    // checked above inside it. Only a vertex stage may write gl_Position, so the text tells the stage. The two
    // vertex stages live with the plugin base and the quad, as texts of the SDK's own.
    const ffglex::GLSLFile sdkEffectVertex{"<sdk vertex>", ffglqs::kEffectVertexShader};
    std::vector<const ffglex::GLSLFile*> programs = {&ffglex::kInternalVertexShader, &sdkEffectVertex};
    programs.insert(programs.end(), kEmbeddedGLSLFiles, kEmbeddedGLSLFiles + kEmbeddedGLSLFileCount);
    bool sawVertex = false, sawFragment = false;
    for (const ffglex::GLSLFile* program : programs) {
        const ffglex::GLSLFile& file = *program;
        const std::string text = file.text;
        if (text.rfind("#version", 0) != 0)
            continue;
        const bool vertex = text.find("gl_Position") != std::string::npos;
        (vertex ? sawVertex : sawFragment) = true;
        const Validation v = Validate(text, vertex ? "vert" : "frag");
        EXPECT_EQ(v.exitCode, 0) << file.name << "\n" << v.output;
    }
    EXPECT_TRUE(sawVertex);
    EXPECT_TRUE(sawFragment);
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
