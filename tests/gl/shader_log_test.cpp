// What a developer reads when a program does not build: one log message that names the .glsl file and line of
// the fault and shows the failing text numbered, from the driver's real messages (llvmpipe).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fx_base.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"
#include "sdk/log.h"
#include "sdk/shader.h"
#include "support/gl_state.h"
#include "support/gl_test_env.h"

namespace {

std::vector<std::string>* g_log = nullptr;
void CollectLog(const char* message) { g_log->push_back(message); }

// Runs `compile` with the log collected; the GL errors it raised are drained and must be the compiler's only.
template <class Compile>
std::vector<std::string> Logged(Compile compile) {
    std::vector<std::string> log;
    g_log = &log;
    ffglex::SetLogCallback(&CollectLog);
    compile();
    ffglex::SetLogCallback(nullptr);
    g_log = nullptr;
    const std::string errors = TakeGLErrors();
    EXPECT_EQ(errors.find("GL_INVALID"), std::string::npos) << errors;
    return log;
}

ffglex::ShaderSource Versioned(const ffglex::GLSLFile& file) {
    ffglex::ShaderSource source("#version 410 core\n", "<head>");
    return source.Add(file);
}

// An effect whose text is a file, optionally with the state variant, which compiles on its own path.
class FileEffect : public FXBase {
public:
    FileEffect(const ffglex::GLSLFile& file, bool withState) {
        if (withState)
            EnableState();
        SetupEffect(file, false, 0, 2);
    }
};

}  // namespace

TEST(ShaderLog, AFailureIsOneMessageNamingTheFileAndLine) {
    TestGL();
    const ffglex::GLSLFile brokenFragment{"tests/broken_fragment.glsl",
                                          "out vec4 fragColor;\nvoid main()\n{\n"
                                          "    fragColor = vec4(undeclaredThing);\n}\n"};
    const ffglex::GLSLFile brokenVertex{"tests/broken_vertex.glsl",
                                        "layout(location = 0) in vec4 vPosition;\nout vec2 uv;\nvoid main()\n{\n"
                                        "    uv = vec2(0.0);\n    gl_Position = vPosition * notDeclared;\n}\n"};
    // The shared vertex stage writes a vec2 "uv".
    const ffglex::GLSLFile unlinked{"tests/unlinked.glsl",
                                    "#version 410 core\nin vec3 uv;\nout vec4 fragColor;\n"
                                    "void main() { fragColor = vec4(uv, 1.0); }\n"};
    struct Case {
        const char* what;
        ffglex::ShaderSource vertex;
        ffglex::ShaderSource fragment;
        const char* prefix;
        std::vector<std::string> shown;   // each must appear in the message
    };
    const Case cases[] = {
        {"fragment stage",
         ffglex::ShaderSource(ffglex::kInternalVertexShader),
         Versioned(brokenFragment),
         "Fragment Shader error: ",
         {"tests/broken_fragment.glsl:4(", "undeclaredThing", "Driver message: 0:5(",
          "--- tests/broken_fragment.glsl\n", "5 4 |     fragColor = vec4(undeclaredThing);\n"}},
        {"vertex stage",
         Versioned(brokenVertex),
         ffglex::ShaderSource(kBlitGLSL),
         "Vertex Shader error: ",
         {"tests/broken_vertex.glsl:6(", "notDeclared", "7 6 |     gl_Position = vPosition * notDeclared;\n"}},
        {"link: both texts are shown",
         ffglex::ShaderSource(ffglex::kInternalVertexShader),
         ffglex::ShaderSource(unlinked),
         "Fragment Shader error: ",
         {"`uv'", "Fragment source:\n", "--- tests/unlinked.glsl\n", "Vertex source:\n",
          "--- <internal vertex>\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GLObjectCensus before = GLObjectCensus::Take();
        ffglex::Shader program;
        bool compiled = true;
        const std::vector<std::string> log = Logged([&] { compiled = program.Compile(c.vertex, c.fragment); });
        EXPECT_FALSE(compiled);
        EXPECT_FALSE(program.IsReady());
        EXPECT_EQ(GLObjectCensus::Take().ToString(), before.ToString());
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(c.prefix, 0), 0u) << log[0];
        for (const std::string& part : c.shown)
            EXPECT_NE(log[0].find(part), std::string::npos) << part << "\n" << log[0];
    }
}

TEST(ShaderLog, EffectErrorsNameTheEffectFile) {
    TestGL();
    // The SDK header, the parameter uniforms, the defines, the safe math and the common library stand before the
    // effect in the compiled text; the log still names the effect's own line.
    const ffglex::GLSLFile mainBroken{"tests/broken_effect.glsl",
                                      "\nvoid main()\n{\n    fragColor = srcPM(fxUV / maxUV) * notAThing;\n}\n"};
    const ffglex::GLSLFile stateBroken{"tests/broken_state.glsl",
                                       "\n#ifdef FX_STATE\nvec4 fxState(vec2 uv)\n{\n    return undefinedState(uv);\n}\n"
                                       "#endif\nvoid main()\n{\n    fragColor = srcPM(fxUV / maxUV);\n}\n"};
    struct Case {
        const char* what;
        const ffglex::GLSLFile& file;
        bool withState;
        const char* where;
    };
    const Case cases[] = {
        {"the effect program", mainBroken, false, "tests/broken_effect.glsl:4("},
        {"the state variant", stateBroken, true, "tests/broken_state.glsl:5("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileEffect effect(c.file, c.withState);
        FFResult result = FF_SUCCESS;
        const std::vector<std::string> log =
            Logged([&] { result = effect.InitGL(ffgl::Viewport{0, 0, 16, 16}); });
        EXPECT_EQ(result, FF_FAIL);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("Fragment Shader error: ", 0), 0u) << log[0];
        EXPECT_NE(log[0].find(c.where), std::string::npos) << log[0];
        EXPECT_NE(log[0].find("--- shaders/common_library.glsl\n"), std::string::npos);
    }
}
