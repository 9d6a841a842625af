// The framework object: parameter rules of the setup call, program compilation, and the GL lifetime.
#include <gtest/gtest.h>

#include "framework/fx_base.h"
#include "sdk/log.h"
#include "support/gl_state.h"
#include "support/tintward_probe.h"

namespace {

// Checks small FXBase effects in two stages: what the setup call leaves in the parameter list,
// defaults and shader text, and what InitGL and DeInitGL then build and release. The setup runs in
// the constructor of TestEffect, so the first test needs no GL context, while the others call
// TestGL() before anything else. Where objects must not leak, a census taken before the effect
// exists is compared with one taken after teardown. The two failing-init tests route the log
// through one global buffer and unhook the callback afterwards.
const char* const kPlainEffect = "\nvoid main()\n{\n    fragColor = srcPM(fxUV / maxUV);\n}\n";

// A configurable test effect: its own parameters first, then the framework's.
class TestEffect : public FXBase {
public:
    TestEffect(bool ownMotionSens, bool make3D, int debrisRow, int maskDefault, const char* source = kPlainEffect,
               bool withState = false) {
        // Parameters added before SetupEffect come first in the list, which the expected name
        // lists rely on.
        AddParam(ffglqs::ParamRange::Create("Amount", {0.0f, 1.0f}, 0.5f));
        // The name matters: with a Motion_Sens already present, the setup adds none of its motion
        // group and leaves motion disabled.
        if (ownMotionSens)
            AddParam(ffglqs::ParamRange::Create("Motion_Sens", {0.0f, 1.0f}, 0.3f));
        if (withState)
            EnableState();
        SetupEffect(source, make3D, debrisRow, maskDefault);
    }
    using FXBase::frameworkOwnsMotion;
    using FXBase::motionEnabled;
    using Plugin::GetParam;
    int DebrisAutoRow() const { return debris.AutoRow(); }
    // True from the first ready program on, so it shows that building began, not that the field is
    // complete.
    bool MaskReady() const { return maskField.ReadyPrograms() > 0; }
    bool MotionReady() const { return motionField.ReadyPrograms() > 0; }
    bool PhysicsReady() const { return physicsField.ReadyPrograms() > 0; }
    bool BlitReady() const { return scaledOutput.ReadyPrograms() > 0; }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < GetParamCount(); ++i)
            names.push_back(GetParamAt(i)->GetName());
        return names;
    }

protected:
    FFResult Render(const ffgl::ProcessOpenGL& frame) override { return FXBase::Render(frame); }
};

TEST(FrameworkSetup, MotionGroupStudio3DAndDefaultsFollowTheSetupArguments) {
    // The vector comparisons below are sensitive to order, so moving a framework parameter fails
    // them just as removing one does.
    const std::vector<std::string> framework = {"Debris", "Collide", "Ground", "Material", "Edge_Smooth", "Inertia",
                                                "Scope", "Mask_Source", "Luma_Key", "Render_Scale"};
    {
        TestEffect own(true, true, 0, 2);
        std::vector<std::string> expected = {"Amount", "Motion_Sens", "Studio_3D"};
        expected.insert(expected.end(), framework.begin(), framework.end());
        EXPECT_EQ(own.Names(), expected);
        EXPECT_FALSE(own.motionEnabled);
        EXPECT_FALSE(own.frameworkOwnsMotion);
        // The newline in the searched text pins the whole value: 0 matches, 0.5 would not.
        EXPECT_NE(own.GetFragmentShaderCode().find("#define FX_MOTION_REVEAL 0\n"), std::string::npos);
    }
    {
        TestEffect flat(false, false, 0, 2);
        std::vector<std::string> expected = {"Amount", "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
        expected.insert(expected.end(), framework.begin(), framework.end());
        EXPECT_EQ(flat.Names(), expected);
        EXPECT_TRUE(flat.motionEnabled);
        EXPECT_TRUE(flat.frameworkOwnsMotion);
        EXPECT_NE(flat.GetFragmentShaderCode().find("#define FX_MAKE_3D 0\n"), std::string::npos);
    }
    // The row is clamped to 0..9: -3 is stored as 0 and 12 as 9, while 0, 4 and 9 pass unchanged.
    const struct {
        int given;
        int stored;
    } rows[] = {{-3, 0}, {0, 0}, {4, 4}, {9, 9}, {12, 9}};
    for (const auto& row : rows)
        EXPECT_EQ(TestEffect(false, true, row.given, 2).DebrisAutoRow(), row.stored) << row.given;

    // One setup argument sets two defaults: 0 gives Scope 1 with source 0, 1 gives Scope 1 with
    // source 1, and 2 gives Scope 0 with source 0.
    const struct {
        int maskDefault;
        float scope;
        float source;
    } masks[] = {{0, 1.0f, 0.0f}, {1, 1.0f, 1.0f}, {2, 0.0f, 0.0f}};
    for (const auto& m : masks) {
        TestEffect effect(false, true, 0, m.maskDefault);
        EXPECT_EQ(effect.GetParam("Scope")->GetDefault(), m.scope) << m.maskDefault;
        EXPECT_EQ(effect.GetParam("Mask_Source")->GetDefault(), m.source) << m.maskDefault;
    }
}

TEST(FrameworkSetup, TintwardCompilesSeventeenInternalProgramsAndSurvivesRepeatedTeardown) {
    TestGL();
    const GLObjectCensus before = GLObjectCensus::Take();
    {
        ProbeHost host(32, 18, 32, 18);
        EXPECT_EQ(host.plugin.CompiledPrograms(), 17);
        ASSERT_EQ(host.Frame(0.0), FF_SUCCESS);

        host.plugin.DeInitGL();
        EXPECT_EQ(host.plugin.CompiledPrograms(), 0);
        host.plugin.DeInitGL();   // a second teardown is harmless

        ASSERT_EQ(host.plugin.InitGL(ffgl::Viewport{0, 0, 32, 18}), FF_SUCCESS);
        EXPECT_EQ(host.plugin.CompiledPrograms(), 17);
        ASSERT_EQ(host.Frame(1.0), FF_SUCCESS);
        // Everything was rebuilt: fields at their size, warm-ups restarted and counted down once.
        EXPECT_EQ(host.plugin.maskField.Size().width, 480);
        // Two frames have been drawn in all, but just one since the second InitGL, and the counter
        // must reflect the latter.
        EXPECT_EQ(host.plugin.maskField.Warm().counter, 1);
        EXPECT_EQ(host.plugin.physicsField.Warm().counter, 1);
        EXPECT_EQ(TakeGLErrors(), "");
    }
    // The host went out of scope above, so its destructor has run before this count.
    EXPECT_EQ(GLObjectCensus::Take().ToString(), before.ToString());
}

// Global because the log callback takes no user pointer. Messages are appended, so a test that
// reads it must clear it first.
std::string g_logged;
void CaptureLog(const char* message) { g_logged += message; }

TEST(FrameworkSetup, AStateTextThatDoesNotCompileFailsInitBeforeTheLaterPrograms) {
    TestGL();
    const GLObjectCensus before = GLObjectCensus::Take();
    // The effect program compiles; only the state variant (which defines FX_STATE) is rejected.
    const char* const stateOnly = "\n#ifdef FX_STATE\nvec4 fxState(vec2 uv) { return undefinedThing(uv); }\n#endif\n"
                                  "void main()\n{\n    fragColor = srcPM(fxUV / maxUV);\n}\n";
    // The last argument enables state, which brings in the variant whose text fails.
    TestEffect effect(false, true, 0, 2, stateOnly, true);
    g_logged.clear();
    ffglex::SetLogCallback(CaptureLog);
    EXPECT_EQ(effect.InitGL(ffgl::Viewport{0, 0, 16, 16}), FF_FAIL);
    // Unhooked before the checks, so later log output cannot reach the buffer.
    ffglex::SetLogCallback(nullptr);
    EXPECT_NE(g_logged.find("Fragment Shader error: "), std::string::npos) << g_logged;
    // Teardown ran: nothing the failed initialisation made remains.
    EXPECT_FALSE(effect.MaskReady());
    EXPECT_FALSE(effect.PhysicsReady());
    EXPECT_FALSE(effect.BlitReady());
    // The effect is still alive here, so the failed InitGL itself must have released the objects,
    // not the destructor.
    EXPECT_EQ(GLObjectCensus::Take().ToString(), before.ToString());
    // The driver reports the rejected text through the debug output too; nothing else may show up.
    const std::string errors = TakeGLErrors();
    EXPECT_EQ(errors.find("GL_INVALID"), std::string::npos) << errors;
}

// Init stops at the first program that fails: record which programs existed at that moment.
class OrderProbe : public TestEffect {
public:
    OrderProbe() : TestEffect(false, true, 0, 2,
                              "\n#ifdef FX_STATE\nvec4 fxState(vec2 uv) { return nope(uv); }\n#endif\n"
                              "void main()\n{\n    fragColor = srcPM(fxUV / maxUV);\n}\n",
                              true) {}
    // Reads the flags between the failure inside FXBase::Init and the teardown that InitGL runs
    // afterwards; once InitGL returns they would all be false. The result is passed on unchanged
    // so that InitGL still sees the failure.
    FFResult Init() override {
        const FFResult result = FXBase::Init();
        maskReady = MaskReady();
        motionReady = MotionReady();
        physicsReady = PhysicsReady();
        blitReady = BlitReady();
        return result;
    }
    // If Init were never called these would stay false, and the two EXPECT_TRUE checks would catch
    // it.
    bool maskReady = false, motionReady = false, physicsReady = false, blitReady = false;
};

TEST(FrameworkSetup, InitCompilesInTheStatedOrderAndStopsAtTheFirstFailure) {
    TestGL();
    OrderProbe effect;
    ffglex::SetLogCallback(CaptureLog);
    EXPECT_EQ(effect.InitGL(ffgl::Viewport{0, 0, 16, 16}), FF_FAIL);
    ffglex::SetLogCallback(nullptr);
    // The rejected state program marks the stopping point: mask and motion are compiled before it,
    // physics and the scaled output after it.
    EXPECT_TRUE(effect.maskReady);
    EXPECT_TRUE(effect.motionReady);
    EXPECT_FALSE(effect.physicsReady);
    EXPECT_FALSE(effect.blitReady);
}

}  // namespace
