// Instances on one context share the programs the first of them compiled, and no uniform value of one shows in
// another's picture; instances on two unshared contexts share nothing; and no instance ever deletes or borrows an
// object of a context it was not made in, even one that got the handle of a context now gone.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/log.h"
#include "sdk/shared_programs.h"
#include "support/same_bits.h"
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
        EXPECT_TRUE(SameBits(RunFrame(*first, f), alone[0][f])) << "first instance, frame " << f;
        EXPECT_TRUE(SameBits(RunFrame(*second, f), alone[1][f])) << "second instance, frame " << f;
    }
    // The first goes; what the second uses stays until it goes too.
    const GLuint program = second->plugin.shader.GetGLID();
    first.reset();
    EXPECT_TRUE(glIsProgram(program));
    EXPECT_TRUE(SameBits(RunFrame(*second, kFrames), alone[1][kFrames]));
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
    // Gone for good, with everything made in it, as when a host closes a window with instances still in it.
    void Destroy() {
        Leave();
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        context = EGL_NO_CONTEXT;
    }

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
    EXPECT_TRUE(SameBits(RunFrame(*here, 0), alone[0]));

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
        EXPECT_TRUE(SameBits(RunFrame(*there, 0), alone[0]));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        there.reset();
        EXPECT_EQ(ffglex::SharedProgramCount(), 0u);
    }
    other.Leave();
    // This context's programs outlived the other instance's teardown.
    EXPECT_EQ(ffglex::SharedProgramCount(), sharedHere);
    EXPECT_TRUE(glIsProgram(here->plugin.shader.GetGLID()));
    EXPECT_TRUE(SameBits(RunFrame(*here, 1), alone[1]));
    here.reset();
    EXPECT_EQ(ffglex::SharedProgramCount(), 0u);
    EXPECT_EQ(TakeGLErrors(), "");
}

// A host's own objects in its context, a dozen of every kind the module also makes: programs (linked, each its
// own text), textures, framebuffers, vertex arrays, buffers and queries.
class HostObjects {
public:
    static constexpr int kEach = 12;
    HostObjects() {
        for (int i = 0; i < kEach; ++i) {
            const std::string fragment = "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(" +
                                         std::to_string(i) + ".0 / 16.0); }\n";
            const char* texts[2] = {"#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n", fragment.c_str()};
            const GLenum stages[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
            programs[i] = glCreateProgram();
            for (int stage = 0; stage < 2; ++stage) {
                const GLuint shader = glCreateShader(stages[stage]);
                glShaderSource(shader, 1, &texts[stage], nullptr);
                glCompileShader(shader);
                glAttachShader(programs[i], shader);
                glDeleteShader(shader);
            }
            glLinkProgram(programs[i]);
        }
        glGenTextures(kEach, textures);
        glGenFramebuffers(kEach, framebuffers);
        glGenVertexArrays(kEach, arrays);
        glGenBuffers(kEach, buffers);
        glGenQueries(kEach, queries);
        // Names exist as objects once bound (or begun) the first time.
        for (int i = 0; i < kEach; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
            glBindVertexArray(arrays[i]);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
            glBeginQuery(GL_SAMPLES_PASSED, queries[i]);
            glEndQuery(GL_SAMPLES_PASSED);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~HostObjects() {
        for (GLuint program : programs)
            glDeleteProgram(program);
        glDeleteTextures(kEach, textures);
        glDeleteFramebuffers(kEach, framebuffers);
        glDeleteVertexArrays(kEach, arrays);
        glDeleteBuffers(kEach, buffers);
        glDeleteQueries(kEach, queries);
    }
    HostObjects(const HostObjects&) = delete;
    HostObjects& operator=(const HostObjects&) = delete;

    // The objects that are gone or no longer linked, named; empty when every one is as the host made it.
    std::string Missing() const {
        std::string missing;
        for (int i = 0; i < kEach; ++i) {
            GLint linked = GL_FALSE;
            if (glIsProgram(programs[i]))
                glGetProgramiv(programs[i], GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE)
                missing += " program " + std::to_string(programs[i]);
            if (!glIsTexture(textures[i]))
                missing += " texture " + std::to_string(textures[i]);
            if (!glIsFramebuffer(framebuffers[i]))
                missing += " framebuffer " + std::to_string(framebuffers[i]);
            if (!glIsVertexArray(arrays[i]))
                missing += " vertex array " + std::to_string(arrays[i]);
            if (!glIsBuffer(buffers[i]))
                missing += " buffer " + std::to_string(buffers[i]);
            if (!glIsQuery(queries[i]))
                missing += " query " + std::to_string(queries[i]);
        }
        return missing;
    }

private:
    GLuint programs[kEach] = {};
    GLuint textures[kEach] = {};
    GLuint framebuffers[kEach] = {};
    GLuint arrays[kEach] = {};
    GLuint buffers[kEach] = {};
    GLuint queries[kEach] = {};
};

std::vector<std::string> g_logged;
void CollectLog(const char* message) { g_logged.emplace_back(message); }

// Runs `step` with the module's log collected.
template <class Step>
std::vector<std::string> Logged(Step&& step) {
    g_logged.clear();
    ffglex::SetLogCallback(&CollectLog);
    step();
    ffglex::SetLogCallback(nullptr);
    return std::move(g_logged);
}

std::vector<std::vector<float>> Alone(int frames) {
    std::vector<std::vector<float>> pictures;
    auto host = Instance(kSettings[0]);
    for (int f = 0; f < frames; ++f)
        pictures.push_back(RunFrame(*host, f));
    return pictures;
}

// An instance freed while the host has another context current (a shutdown path) deletes nothing there: every
// object the host made in that context survives, the leak is said once, and a new instance there renders as one
// alone does.
TEST(SharedPrograms, AnInstanceFreedInAnotherContextDeletesNothingThere) {
    const std::vector<std::vector<float>> alone = Alone(2);
    UnsharedContext made;
    UnsharedContext hosts;
    ASSERT_TRUE(made.Enter());
    auto instance = Instance(kSettings[0]);
    RunFrame(*instance, 0);

    ASSERT_TRUE(hosts.Enter());
    {
        HostObjects host;
        const std::vector<std::string> log = Logged([&] { instance->plugin.DeInitGL(); });
        EXPECT_EQ(host.Missing(), "") << "host objects deleted by a foreign teardown";
        ASSERT_EQ(log.size(), 1u) << "the leak is reported once";
        EXPECT_NE(log[0].find("another GL context"), std::string::npos) << log[0];

        auto fresh = Instance(kSettings[0]);
        EXPECT_TRUE(SameBits(RunFrame(*fresh, 0), alone[0]));
        EXPECT_TRUE(SameBits(RunFrame(*fresh, 1), alone[1]));
        fresh.reset();
        EXPECT_EQ(host.Missing(), "");
        EXPECT_EQ(ffglex::SharedProgramCount(), 0u);
    }
    // The host's own textures of the probe go in their own context; the instance has nothing left to free.
    ASSERT_TRUE(made.Enter());
    instance.reset();
    made.Destroy();
    hosts.Destroy();
    EXPECT_EQ(TakeGLErrors(), "");
}

const int kSameHandle = 0;
const void* SameHandle() { return &kSameHandle; }

// A host destroys a context with an instance still in it and makes another, which the platform gives the same
// handle (WGL recycles them). The old context's shared programs are not handed to the new one, whose program
// numbers now name the host's own programs, and the old instance, freed there at last, deletes none of them.
TEST(SharedPrograms, AContextThatGotAGoneContextsHandleGetsNothingOfIt) {
    const std::vector<std::vector<float>> alone = Alone(3);
    ffglex::SetContextIdentityForTest(&SameHandle);
    auto orphan = std::make_unique<TintwardProbe>();
    {
        UnsharedContext gone;
        ASSERT_TRUE(gone.Enter());
        ASSERT_EQ(orphan->InitGL(ffgl::Viewport{0, 0, kW, kH}), FF_SUCCESS);
        EXPECT_GT(ffglex::SharedProgramCount(), 0u);
        gone.Destroy();
    }
    UnsharedContext next;
    ASSERT_TRUE(next.Enter());
    {
        HostObjects host;
        EXPECT_EQ(ffglex::SharedProgramCount(), 0u) << "entries of the gone context survived into the new one";
        auto fresh = Instance(kSettings[0]);
        EXPECT_TRUE(SameBits(RunFrame(*fresh, 0), alone[0]));
        EXPECT_TRUE(SameBits(RunFrame(*fresh, 1), alone[1]));
        EXPECT_EQ(host.Missing(), "");

        const std::vector<std::string> log = Logged([&] { orphan->DeInitGL(); });
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(host.Missing(), "") << "host objects deleted by the gone context's instance";
        EXPECT_TRUE(SameBits(RunFrame(*fresh, 2), alone[2])) << "the new instance's programs were deleted";
        fresh.reset();
        EXPECT_EQ(host.Missing(), "");
    }
    orphan.reset();
    next.Destroy();
    ffglex::SetContextIdentityForTest(nullptr);
    EXPECT_EQ(TakeGLErrors(), "");
}

}  // namespace
