// State and pre passes on real GL: iterations, the inputs and beat each pass sees, failing targets, compile
// order at initialisation, and the GL state a frame with every facility leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gl/facilities_rig.h"
#include "sdk/log.h"

namespace {

using namespace facilities_rig;

TEST(StateFacility, IterationsRunInOrderAndChain) {
    struct Case {
        int iterations;
        float passesFrame1, digitsFrame1, passesFrame2, digitsFrame2;
    };
    const Case cases[] = {
        // Digits 0, 1, 2 in that order read 6; the effect sees the third pass.
        {3, 3, 6, 6, 6 * 64 + 6},
        {1, 1, 0, 2, 0},
        // No pass at all: the effect sees the cleared memory.
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("iterations " + std::to_string(c.iterations));
        FacilityConfig config;
        config.state = true;
        config.stateIterations = c.iterations;
        FacilityEffect effect(config);
        FacilityHost host(effect);
        ASSERT_TRUE(host.initialised);
        const std::vector<Pixel> first = host.Frame(0.0, 1);
        EXPECT_EQ(first[kStateA][0], c.passesFrame1);
        EXPECT_EQ(first[kStateA][1], c.digitsFrame1);
        const std::vector<Pixel> second = host.Frame(1.0 / 60.0, 2);
        EXPECT_EQ(second[kStateA][0], c.passesFrame2);
        EXPECT_EQ(second[kStateA][1], c.digitsFrame2);
        // The 32 x 1 viewport gives a 32 x 8 state: the effect's texel size says so.
        EXPECT_NEAR(second[kStateInfo][2], 32.0f, 1e-4);
        EXPECT_NEAR(second[kStateInfo][3], 8.0f, 1e-4);
    }
}

// Both passes see the frame's picture, mask, motion and physics fields and the beat clock of the frame,
// already advanced when the bar wrapped; pre values may be negative, state values never are.
TEST(PreAndStateFacilities, SeeTheFrameInputsAndBeat) {
    struct Case {
        const char* name;
        bool pre;
        bool state;
    };
    const Case cases[] = {{"pre and state", true, true}, {"state alone", false, true}, {"pre alone", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacilityConfig config;
        config.pre = c.pre;
        config.state = c.state;
        FacilityEffect effect(config);
        FacilityHost host(effect);
        ASSERT_TRUE(host.initialised);

        effect.SetBeatInfo(120.0f, 0.9f);
        host.Frame(0.0, 10);
        effect.SetBeatInfo(120.0f, 0.05f);
        const std::vector<Pixel> out = host.Frame(1.0 / 60.0, 10);
        const float picture = PictureValue(10);
        const float beat = 1.05f;
        const float tolerance = 2e-3f;  // half-float targets

        if (c.state) {
            EXPECT_NEAR(out[kStateA][2], beat, tolerance) << "state beatClock";
            EXPECT_EQ(out[kStateA][3], 0.0f) << "a negative state value";
            EXPECT_NEAR(out[kStateB][0], picture, tolerance) << "state inputTexture with maxUV";
            EXPECT_NEAR(out[kStateB][1], 1.0f, tolerance) << "state maskField";
            EXPECT_NEAR(out[kStateB][2], 0.299f * picture, tolerance) << "state motionField";
            // The pre target's left half holds the work width.
            if (c.pre) {
                EXPECT_EQ(out[kStateB][3], 32.0f) << "state preTex";
            }
            EXPECT_EQ(out[kStateC][0], 32.0f) << "state resolution is the viewport";
            EXPECT_EQ(out[kStateC][1], 1.0f);
            EXPECT_LT(std::fabs(out[kStateC][2]), 0.01f) << "state physField";
            EXPECT_NEAR(out[kStateC][3], 1.0f / 60.0f, 1e-5) << "state stateDt";
        }
        if (c.pre) {
            EXPECT_NEAR(out[kPreInfo][0], 32.0f, 1e-4) << "effect preTexel";
            EXPECT_NEAR(out[kPreInfo][1], 16.0f, 1e-4);
            EXPECT_FLOAT_EQ(out[kPreInfo][2], beat) << "effect beatClock";
            EXPECT_EQ(out[kPreA][0], 32.0f) << "pre resolution is the work size";
            EXPECT_EQ(out[kPreA][1], 16.0f);
            EXPECT_NEAR(out[kPreA][2], beat, tolerance) << "pre beatClock";
            EXPECT_EQ(out[kPreA][3], -7.0f) << "pre values keep their sign";
            EXPECT_NEAR(out[kPreB][0], picture, tolerance) << "pre inputTexture with maxUV";
            EXPECT_NEAR(out[kPreB][1], 1.0f, tolerance) << "pre maskField";
            EXPECT_NEAR(out[kPreB][2], 0.299f * picture, tolerance) << "pre motionField";
            EXPECT_LT(std::fabs(out[kPreB][3]), 0.01f) << "pre physField";
        }
    }
}

// While `on`, refuses every target narrower than 100 texels: the facility targets here, never the 480-wide
// analysis fields the frame cannot do without.
struct RefuseSmallTargets {
    bool on = false;
    RefuseSmallTargets() { ffglex::Framebuffer::SetAllocationHook(&Hook, this); }
    ~RefuseSmallTargets() { ffglex::Framebuffer::SetAllocationHook(nullptr, nullptr); }
    RefuseSmallTargets(const RefuseSmallTargets&) = delete;
    RefuseSmallTargets& operator=(const RefuseSmallTargets&) = delete;
    static bool Hook(int width, int height, GLenum format, void* user) {
        return !static_cast<RefuseSmallTargets*>(user)->on || width >= 100;
    }
};

TEST(FacilityTargets, FailedTargetSkipsItsFacilityAndIsRetried) {
    FacilityConfig config;
    config.historyCount = 2;
    config.state = true;
    config.pre = true;
    FacilityEffect effect(config);
    FacilityHost host(effect);
    ASSERT_TRUE(host.initialised);
    RefuseSmallTargets refuse;

    const std::vector<Pixel> first = host.Frame(0.0, 1);
    EXPECT_EQ(IdOf(first[kEchoes][0]), 1);
    EXPECT_EQ(first[kStateA][0], 1.0f);

    // A wider viewport needs new targets, and none can be made.
    host.width = 64;
    effect.Resize(host.ViewportRecord());
    refuse.on = true;
    const std::vector<Pixel> failed = host.Frame(0.05, 2);
    EXPECT_TRUE(effect.EchoSize().Empty());
    EXPECT_TRUE(effect.StateSize().Empty());
    EXPECT_TRUE(effect.PreSize().Empty());
    // Nothing is bound on the facility units: the samplers read texture 0.
    EXPECT_EQ(failed[kEchoes], (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(failed[kStateA], (Pixel{0, 0, 0, 1}));
    EXPECT_EQ(failed[kPreA], (Pixel{0, 0, 0, 1}));

    refuse.on = false;
    const std::vector<Pixel> retried = host.Frame(0.075, 3);
    EXPECT_EQ(effect.EchoSize(), (TargetSize{32, 8}));
    EXPECT_EQ(effect.StateSize(), (TargetSize{64, 8}));
    EXPECT_EQ(effect.PreSize(), (TargetSize{64, 16}));
    // New slots are refilled although the interval has not passed; new state starts from nothing.
    EXPECT_EQ(IdOf(retried[kEchoes][0]), 3);
    EXPECT_EQ(IdOf(retried[kEchoes][1]), 3);
    EXPECT_EQ(retried[kStateA][0], 1.0f);
    EXPECT_FLOAT_EQ(retried[kStateInfo][1], 1.0f / 60.0f);
    EXPECT_EQ(retried[kPreA][0], 64.0f);
}

std::vector<std::string>* g_log = nullptr;
void CollectLog(const char* message) { g_log->push_back(message); }

// The variants compile state first, then pre: with both broken only the state text is ever compiled.
TEST(FacilityInit, BrokenVariantFailsInitInOrder) {
    const std::string brokenState = "\n#ifdef FX_STATE\nfloat brokenState = undeclaredInStateText;\n#endif\n";
    const std::string brokenPre = "\n#ifdef FX_PRE\nfloat brokenPre = undeclaredInPreText;\n#endif\n";
    struct Case {
        const char* name;
        std::string source;
        bool initialises;
        const char* loggedMarker;
    };
    const Case cases[] = {
        {"both broken", brokenState + brokenPre + kShowEverythingSource, false, "undeclaredInStateText"},
        {"pre broken", brokenPre + kShowEverythingSource, false, "undeclaredInPreText"},
        {"state broken", brokenState + kShowEverythingSource, false, "undeclaredInStateText"},
        {"both fine", kShowEverythingSource, true, nullptr},
    };
    TestGL();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacilityConfig config;
        config.historyCount = 2;
        config.state = true;
        config.pre = true;
        FacilityEffect effect(config, c.source);
        std::vector<std::string> log;
        g_log = &log;
        ffglex::SetLogCallback(&CollectLog);
        const FFResult result = effect.InitGL(ffgl::Viewport{0, 0, kViewportWidth, 1});
        ffglex::SetLogCallback(nullptr);
        g_log = nullptr;
        effect.DeInitGL();
        TakeGLErrors();

        EXPECT_EQ(result == FF_SUCCESS, c.initialises);
        if (!c.loggedMarker) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("Fragment Shader error: ", 0), 0u) << log[0];
        EXPECT_NE(log[0].find(c.loggedMarker), std::string::npos) << log[0];
    }
}

// Every binding a facility makes is undone: the host gets its framebuffer, viewport and units back.
TEST(FacilityFrame, LeavesTheContextAsItFoundIt) {
    FacilityConfig config;
    config.historyCount = 4;
    config.state = true;
    config.stateIterations = 2;
    config.pre = true;
    FacilityEffect effect(config);
    FacilityHost host(effect);
    ASSERT_TRUE(host.initialised);

    for (double t : {0.0, 0.125}) {
        const std::vector<float> texels(16 * 16 * 4, 0.5f);
        const GLuint inputHandle = MakeTextureRGBA32F(16, 16, texels);
        ffgl::Texture input{16, 16, 16, 16, inputHandle};
        ffgl::Texture* inputs[1] = {&input};
        const ffgl::ProcessOpenGL frame{1, inputs, host.output.GetFBOHandle()};
        glBindFramebuffer(GL_FRAMEBUFFER, host.output.GetFBOHandle());
        glViewport(0, 0, kViewportWidth, 1);
        effect.SetHostTime(t);
        ASSERT_EQ(effect.ProcessOpenGL(frame), FF_SUCCESS);

        GLint value = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
        EXPECT_EQ(static_cast<GLuint>(value), host.output.GetFBOHandle());
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
        EXPECT_EQ(static_cast<GLuint>(value), host.output.GetFBOHandle());
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], kViewportWidth);
        EXPECT_EQ(viewport[3], 1);
        glGetIntegerv(GL_CURRENT_PROGRAM, &value);
        EXPECT_EQ(value, 0);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        for (GLuint unit = 0; unit < 16; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
            EXPECT_EQ(value, 0) << "unit " << unit << " at t = " << t;
        }
        glActiveTexture(static_cast<GLenum>(active));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        DeleteTexture(inputHandle);
        EXPECT_EQ(TakeGLErrors(), "");
    }
}

}  // namespace
