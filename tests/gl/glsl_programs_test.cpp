// Every program the framework compiles, checked by a second, independent GLSL compiler (glslang): the texts are
// taken as the driver got them while an instance of the plugin, and one of an effect with every facility, were
// set up, so no program can be left out of the check by being composed somewhere new.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "facilities_rig.h"
#include "generated/embedded_glsl.h"
#include "sdk/shader.h"
#include "support/glslang.h"
#include "support/tintward_probe.h"

namespace {

using facilities_rig::FacilityConfig;
using facilities_rig::FacilityEffect;

struct Compiled {
    ffglex::ShaderSource vertex;
    ffglex::ShaderSource fragment;
};

void Record(const ffglex::ShaderSource& vertex, const ffglex::ShaderSource& fragment, void* user) {
    static_cast<std::vector<Compiled>*>(user)->push_back(Compiled{vertex, fragment});
}

// Whether any line of the program came from the file of that name.
bool HasPiece(const ffglex::ShaderSource& program, const std::string& name) {
    for (int line = 1; line <= program.LineCount(); ++line)
        if (program.Where(line).rfind(name + ":", 0) == 0)
            return true;
    return false;
}

TEST(GlslPrograms, EveryProgramTheFrameworkCompilesPassesGlslang) {
    TestGL();
    std::vector<Compiled> compiled;
    ffglex::Shader::SetCompileObserver(Record, &compiled);
    {
        ProbeHost tintward(16, 16, 16, 16);
        FacilityConfig everything;
        everything.historyCount = 2;
        everything.state = true;
        everything.pre = true;
        FacilityEffect facilities(everything);
        EXPECT_EQ(facilities.InitGL(ffgl::Viewport{0, 0, 16, 16}), FF_SUCCESS);
        facilities.DeInitGL();
    }
    ffglex::Shader::SetCompileObserver(nullptr, nullptr);

    // The effect and the 11 internal programs of Tintward, then the other effect's with history, pre and state.
    EXPECT_GE(compiled.size(), 12u + 15u);
    for (const Compiled& program : compiled) {
        for (const auto& [source, stage] : {std::make_pair(&program.vertex, "vert"),
                                            std::make_pair(&program.fragment, "frag")}) {
            const GlslangResult result = ValidateGLSL(source->Text(), stage);
            EXPECT_EQ(result.exitCode, 0) << stage << " stage from " << source->Where(source->LineCount()) << "\n"
                                          << result.output;
        }
    }

    // Every embedded file went into at least one program, so none escaped the check above.
    for (size_t i = 0; i < kEmbeddedGLSLFileCount; ++i) {
        const ffglex::GLSLFile& file = *kEmbeddedGLSLFiles[i];
        bool used = false;
        for (const Compiled& program : compiled)
            used = used || HasPiece(program.fragment, file.name) || HasPiece(program.vertex, file.name);
        EXPECT_TRUE(used) << file.name << " is in no compiled program";
    }
}

}  // namespace
