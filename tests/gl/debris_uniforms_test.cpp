// Every material uniform reaches the program under the name the programs declare (GL ignores unknown names
// silently, so a misspelling would only show as a wrong constant).
#include <gtest/gtest.h>

#include <string>

#include "debris/debris_material.h"
#include "debris/debris_system.h"
#include "sdk/internal_program.h"
#include "generated/embedded_glsl.h"
#include "support/gl_test_env.h"

namespace {

float Uniform(ffglex::Shader& program, const char* name) {
    const GLint location = glGetUniformLocation(program.GetGLID(), name);
    EXPECT_GE(location, 0) << name;
    float value = -12345.f;
    glGetUniformfv(program.GetGLID(), location, &value);
    return value;
}

TEST(DebrisUniforms, SettingsReachBothPrograms) {
    TestGL();
    ffglex::Shader sim, render;
    ASSERT_TRUE(CompileDebrisSimProgram(sim));
    ASSERT_TRUE(CompileDebrisRenderProgram(render));

    // Sparks: no field of the row is zero where it is sent, so every value is told apart from "never set".
    const DebrisMaterial& m = DebrisMaterialTable[7];
    glUseProgram(sim.GetGLID());
    SendDebrisSimulationUniforms(sim, m, 0.5f, 0.75f, 0.35f, 0.6f);
    const std::pair<const char*, float> simValues[] = {
        {"mG", m.mG},           {"mTau", m.mTau},       {"mInherit", m.mInherit}, {"mPop", m.mPop},
        {"mSizeMin", m.mSizeMin}, {"mSizeMax", m.mSizeMax}, {"mSpawn", m.mSpawn},   {"mSizeBy", m.mSizeBy},
        {"mRest", m.mRest},     {"mFric", m.mFric},     {"mLife", m.mLife},       {"mCollide", 0.5f},
        {"mFloor", 0.75f},      {"amount", 0.35f},      {"inertia", 0.6f},
    };
    for (const auto& [name, value] : simValues)
        EXPECT_EQ(Uniform(sim, name), value) << name;
    // Rows with zero spin, drip or turbulence still send them: check with rows that have them.
    SendDebrisSimulationUniforms(sim, DebrisMaterialTable[3], 1.f, 1.f, 1.f, 1.f);
    EXPECT_EQ(Uniform(sim, "mDrip"), 1.f);
    SendDebrisSimulationUniforms(sim, DebrisMaterialTable[5], 1.f, 1.f, 1.f, 1.f);
    EXPECT_EQ(Uniform(sim, "mTurb"), 0.25f);
    EXPECT_EQ(Uniform(sim, "mSpin"), 0.8f);
    // Light's collide scale switches every collision off whatever "Collide" says.
    SendDebrisSimulationUniforms(sim, DebrisMaterialTable[6], 1.f, 1.f, 1.f, 1.f);
    EXPECT_EQ(Uniform(sim, "mCollide"), 0.f);

    glUseProgram(render.GetGLID());
    const DebrisMaterial& leaf = DebrisMaterialTable[2];
    SendDebrisRenderUniforms(render, leaf);
    EXPECT_EQ(Uniform(render, "mFlutA"), leaf.mFlutA);
    EXPECT_EQ(Uniform(render, "mFlutW"), leaf.mFlutW);
    EXPECT_EQ(Uniform(render, "mLife"), leaf.mLife);
    SendDebrisRenderUniforms(render, m);
    EXPECT_EQ(Uniform(render, "mStretch"), m.mStretch);
    EXPECT_EQ(Uniform(render, "mTwinkle"), m.mTwinkle);
    EXPECT_EQ(Uniform(render, "mAdditive"), m.mAdditive);
    SendDebrisRenderUniforms(render, DebrisMaterialTable[5]);
    EXPECT_EQ(Uniform(render, "mExpand"), 2.2f);
    SendDebrisRenderUniforms(render, DebrisMaterialTable[9]);
    EXPECT_EQ(Uniform(render, "mQuant"), 1.f);
    GLint shape = -1;
    glGetUniformiv(render.GetGLID(), glGetUniformLocation(render.GetGLID(), "mShape"), &shape);
    EXPECT_EQ(shape, 8);
    glUseProgram(0);
    EXPECT_EQ(TakeGLErrors(), "");

    sim.FreeGLResources();
    render.FreeGLResources();
}

}  // namespace
