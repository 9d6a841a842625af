// ScopedPassTextures holds 16 bindings. A 17th is refused, and nothing draws with the incomplete set: its sampler
// would read whatever its unit was given last, in a program the instances share another instance's texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/fullscreen_pass.h"
#include "sdk/internal_program.h"
#include "support/gl_state.h"
#include "support/gl_test_env.h"

namespace {

const ffglex::GLSLFile kTwoSamplers{"<two samplers>",
                                    "in vec2 uv;\n"
                                    "out vec4 fragColor;\n"
                                    "uniform sampler2D first;\n"
                                    "uniform sampler2D late;\n"
                                    "void main() { fragColor = texture(first, uv) + texture(late, uv); }\n"};

GLuint Texel(float r, float g, float b) { return MakeTextureRGBA32F(1, 1, {r, g, b, 1.0f}); }

struct Rig {
    Rig() {
        TestGL();
        EXPECT_TRUE(ffglex::CompileInternalProgram(program, {&kTwoSamplers}));
        EXPECT_TRUE(quad.Initialise());
        EXPECT_TRUE(target.Allocate(4, 1, GL_RGBA32F));
        red = Texel(1, 0, 0);
        green = Texel(0, 1, 0);
        blue = Texel(0, 0, 0.5f);
    }
    ~Rig() {
        program.FreeGLResources();
        quad.Release();
        target.Release();
        for (GLuint t : {red, green, blue})
            DeleteTexture(t);
    }
    GLint Uniform(const char* name) {
        GLint value = -1;
        glGetUniformiv(program.GetGLID(), glGetUniformLocation(program.GetGLID(), name), &value);
        return value;
    }
    void Fill(float v) {
        ffglex::ScopedFBOBinding bind(target.GetFBOHandle());
        const GLfloat colour[4] = {v, v, v, v};
        glClearBufferfv(GL_COLOR, 0, colour);
    }

    ffglex::Shader program;
    ffglex::ScreenQuad quad;
    ffglex::Framebuffer target;
    GLuint red = 0, green = 0, blue = 0;
};

TEST(PassTextures, ASeventeenthBindingIsRefusedAndChangesNothing) {
    Rig rig;
    const GLStateSnapshot host = GLStateSnapshot::Capture();
    // Another instance's pass left "late" on unit 5, with its green texture there.
    glUseProgram(rig.program.GetGLID());
    rig.program.SetInt("late", 5);
    {
        ffglex::ScopedShaderBinding bind(rig.program.GetGLID());
        ScopedPassTextures textures(rig.program);
        EXPECT_TRUE(textures.Bind(0, "first", rig.red));
        for (GLuint unit = 1; unit < 16; ++unit)
            EXPECT_TRUE(textures.Bind(unit, "unused", unit == 5 ? rig.green : 0)) << unit;
        EXPECT_TRUE(textures.Complete());

        EXPECT_FALSE(textures.Bind(3, "late", rig.blue));
        EXPECT_FALSE(textures.Complete());
        // Neither the sampler nor the unit it named were touched: a draw now would read green through "late".
        EXPECT_EQ(rig.Uniform("late"), 5);
        GLint onUnit3 = -1;
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &onUnit3);
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(onUnit3, 0);
        // Refused again, however many more come.
        EXPECT_FALSE(textures.Bind(2, "late", rig.blue));
        EXPECT_FALSE(textures.Complete());
    }
    // The sixteen it made are unbound as ever.
    EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(host), "");
    EXPECT_EQ(TakeGLErrors(), "");
}

TEST(PassTextures, AFullscreenPassWithMoreTexturesThanBindingsDrawsNothing) {
    Rig rig;
    const GLStateSnapshot host = GLStateSnapshot::Capture();
    const SavedViewport viewport = SavedViewport::Current();
    glUseProgram(rig.program.GetGLID());
    rig.program.SetInt("late", 5);
    glUseProgram(0);

    auto pass = [&](bool withSeventeenth) {
        rig.Fill(0.25f);
        const GLuint g = rig.green;
        const std::initializer_list<PassTexture> sixteen = {
            {0, "first", rig.red}, {1, "a", 0},  {2, "a", 0},  {3, "a", 0},  {4, "a", 0},  {5, "a", g},
            {6, "a", 0},           {7, "a", 0},  {8, "a", 0},  {9, "a", 0},  {10, "a", 0}, {11, "a", 0},
            {12, "a", 0},          {13, "a", 0}, {14, "a", 0}, {15, "late", rig.blue}};
        const std::initializer_list<PassTexture> seventeen = {
            {0, "first", rig.red}, {1, "a", 0},  {2, "a", 0},  {3, "a", 0},  {4, "a", 0},  {5, "a", g},
            {6, "a", 0},           {7, "a", 0},  {8, "a", 0},  {9, "a", 0},  {10, "a", 0}, {11, "a", 0},
            {12, "a", 0},          {13, "a", 0}, {14, "a", 0}, {15, "b", 0}, {3, "late", rig.blue}};
        const bool drawn = RunFullscreenPass(rig.target, rig.program, rig.quad,
                                             withSeventeenth ? seventeen : sixteen, [](ffglex::Shader&) {}, viewport);
        return std::make_pair(drawn, ReadTarget(rig.target));
    };

    // Sixteen: red through "first" plus blue through "late", on every texel.
    const auto [drewSixteen, sixteen] = pass(false);
    EXPECT_TRUE(drewSixteen);
    for (size_t i = 0; i < sixteen.size(); i += 4) {
        EXPECT_FLOAT_EQ(sixteen[i], 1.0f);
        EXPECT_FLOAT_EQ(sixteen[i + 1], 0.0f);
        EXPECT_FLOAT_EQ(sixteen[i + 2], 0.5f);
    }
    // Seventeen: the pass is skipped and the target keeps what it held.
    const auto [drewSeventeen, seventeen] = pass(true);
    EXPECT_FALSE(drewSeventeen);
    EXPECT_EQ(seventeen, std::vector<float>(4 * 4, 0.25f));
    EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(host), "");
    EXPECT_EQ(TakeGLErrors(), "");
}

}  // namespace
