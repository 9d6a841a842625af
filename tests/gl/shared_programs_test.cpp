// Instances on one context share the programs the first of them compiled, and no uniform value of one shows in
// another's picture; instances on two unshared contexts share nothing.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <memory>
#include <vector>

#include "sdk/shared_programs.h"
#include "support/tintward_probe.h"

namespace {

constexpr int kW = 48;
constexpr int kH = 27;
constexpr int kFrames = 6;

std::vector<float> MovingDisc(int frame) {
    return KeyedDisc(kW, kH, 12.0 + 4.0 * frame, kH * 0.5, 10.0, 3.0, {0.2f, 0.5f, 1.0f});
}

// Two settings far apart: every pass and program of the frame gets other uniform values in each, debris and
// the 3D look included in one of them only.
struct Setting {
    std::vector<std::pair<const char*, float>> params;
};
const Setting kSettings[2] = {
    {{{"Hue", 0.6f}, {"Scope", 1.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 0.7f}, {"Motion_Mode", 1.0f},
      {"Debris", 1.0f}, {"Material", 9.0f}, {"Edge_Smooth", 0.2f}}},
    {{{"Hue", 0.1f}, {"Range", 0.05f}, {"Sat_Boost", 1.8f}, {"Inertia", 0.0f}, {"Render_Scale", 3.0f}}},
};

std::unique_ptr<ProbeHost> Instance(const Setting& setting) {
    auto host = std::make_unique<ProbeHost>(kW, kH, kW, kH);
    for (const auto& [name, value] : setting.params)
        host->plugin.Set(name, value);
    return host;
}

std::vector<float> RunFrame(ProbeHost& host, int frame) {
    host.FillInput(MovingDisc(frame));
    EXPECT_EQ(host.Frame(frame / 60.0), FF_SUCCESS);
    return host.Output();
}

TEST(SharedPrograms, TwoInstancesAlternatingFramesEachRenderWhatTheyRenderAlone) {
    std::vector<std::vector<float>> alone[2];
    for (int s = 0; s < 2; ++s) {
        auto host = Instance(kSettings[s]);
        for (int f = 0; f <= kFrames; ++f)
            alone[s].push_back(RunFrame(*host, f));
    }
    ASSERT_EQ(ffglex::SharedProgramCount(), 0u) << "the last instance releases what it shared";

    auto first = Instance(kSettings[0]);
    const size_t afterFirst = ffglex::SharedProgramCount();
    int compiled = 0;
    ffglex::Shader::SetCompileObserver(
        [](const ffglex::ShaderSource&, const ffglex::ShaderSource&, void* count) { ++*static_cast<int*>(count); },
        &compiled);
    auto second = Instance(kSettings[1]);
    ffglex::Shader::SetCompileObserver(nullptr, nullptr);
    // The second got every program of its instantiation from the first: none new in the context.
    EXPECT_GT(afterFirst, 0u);
    EXPECT_GT(compiled, 0);
    EXPECT_EQ(ffglex::SharedProgramCount(), afterFirst);
    EXPECT_EQ(first->plugin.shader.GetGLID(), second->plugin.shader.GetGLID());

    for (int f = 0; f < kFrames; ++f) {
        EXPECT_EQ(RunFrame(*first, f), alone[0][f]) << "first instance, frame " << f;
        EXPECT_EQ(RunFrame(*second, f), alone[1][f]) << "second instance, frame " << f;
    }
    // The first goes; what the second uses stays until it goes too.
    const GLuint program = second->plugin.shader.GetGLID();
    first.reset();
    EXPECT_TRUE(glIsProgram(program));
    EXPECT_EQ(RunFrame(*second, kFrames), alone[1][kFrames]);
    second.reset();
    EXPECT_EQ(ffglex::SharedProgramCount(), 0u);
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_EQ(TakeGLErrors(), "");
}

// A second context on the same display that shares no objects with the test's own.
class UnsharedContext {
public:
    UnsharedContext() {
        display = eglGetCurrentDisplay();
        own = eglGetCurrentContext();
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    }
    ~UnsharedContext() {
        Leave();
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
    }
    bool Enter() { return context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }
    void Leave() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, own); }

private:
    EGLDisplay display;
    EGLContext own;
    EGLContext context = EGL_NO_CONTEXT;
};

TEST(SharedPrograms, InstancesOnTwoUnsharedContextsShareNoName) {
    std::vector<float> alone[2];
    {
        auto host = Instance(kSettings[0]);
        for (int f = 0; f < 2; ++f)
            alone[f] = RunFrame(*host, f);
    }
    auto here = Instance(kSettings[0]);
    const size_t sharedHere = ffglex::SharedProgramCount();
    EXPECT_EQ(RunFrame(*here, 0), alone[0]);

    UnsharedContext other;
    ASSERT_TRUE(other.Enter());
    {
        EXPECT_EQ(ffglex::SharedProgramCount(), 0u) << "the other context finds nothing of this one's";
        int compiled = 0;
        ffglex::Shader::SetCompileObserver(
            [](const ffglex::ShaderSource&, const ffglex::ShaderSource&, void* count) { ++*static_cast<int*>(count); },
            &compiled);
        auto there = Instance(kSettings[0]);
        ffglex::Shader::SetCompileObserver(nullptr, nullptr);
        EXPECT_GT(compiled, 0);
        // Its programs are names of its own context, compiled there.
        EXPECT_EQ(ffglex::SharedProgramCount(), sharedHere);
        EXPECT_TRUE(glIsProgram(there->plugin.shader.GetGLID()));
        EXPECT_EQ(RunFrame(*there, 0), alone[0]);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        there.reset();
        EXPECT_EQ(ffglex::SharedProgramCount(), 0u);
    }
    other.Leave();
    // This context's programs outlived the other instance's teardown.
    EXPECT_EQ(ffglex::SharedProgramCount(), sharedHere);
    EXPECT_TRUE(glIsProgram(here->plugin.shader.GetGLID()));
    EXPECT_EQ(RunFrame(*here, 1), alone[1]);
    here.reset();
    EXPECT_EQ(ffglex::SharedProgramCount(), 0u);
    EXPECT_EQ(TakeGLErrors(), "");
}

}  // namespace
