// Hosts that render on two threads, each with a context of its own, call the module from both at once. The
// built module is driven only through plugMain, as a host drives it: instances made, rendered and freed on two
// threads at the same time draw what each draws alone, and the calls that answer for the whole module (initialise,
// deinitialise, info, the log callback) may come from two threads together. scripts/test-threads runs this
// binary under ThreadSanitizer, where any unguarded table of the module is reported.
//
// This binary loads no GL entry point library of its own (the module's glewInit fills process-wide pointers
// that a second loader here would race with): GL comes from libOpenGL's exports, dispatched per thread.
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sdk/ffgl.h"

namespace {

using PlugMain = ffgl::FFMixed (*)(uint32_t, ffgl::FFMixed, void*);
using SetLogCallback = void (*)(void (*)(const char*));

constexpr int kW = 64;
constexpr int kH = 36;
constexpr int kFrames = 24;

struct Module {
    void* handle = nullptr;
    PlugMain plugMain = nullptr;
    SetLogCallback setLog = nullptr;

    Module() {
        handle = dlopen(FX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            plugMain = reinterpret_cast<PlugMain>(dlsym(handle, "plugMain"));
            setLog = reinterpret_cast<SetLogCallback>(dlsym(handle, "SetLogCallback"));
        }
    }
    ~Module() {
        if (handle)
            dlclose(handle);
    }
    ffgl::FFMixed Call(uint32_t code, const void* input, void* instance = nullptr) const {
        ffgl::FFMixed mixed;
        mixed.PointerValue = const_cast<void*>(input);
        return plugMain(code, mixed, instance);
    }
    ffgl::FFMixed Call(uint32_t code, uint32_t input, void* instance = nullptr) const {
        ffgl::FFMixed mixed;
        mixed.PointerValue = nullptr;
        mixed.UIntValue = input;
        return plugMain(code, mixed, instance);
    }
    uint32_t ParamIndex(const char* name) const {
        const uint32_t count = Call(ffgl::kGetNumParameters, 0u).UIntValue;
        for (uint32_t i = 0; i < count; ++i)
            if (const char* found = static_cast<const char*>(Call(ffgl::kGetParameterName, i).PointerValue))
                if (std::strcmp(found, name) == 0)
                    return i;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
};

// The surfaceless display both threads make their contexts on.
EGLDisplay Display() {
    static const EGLDisplay display = [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return EGL_NO_DISPLAY;
        EGLDisplay made = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        return made != EGL_NO_DISPLAY && eglInitialize(made, nullptr, nullptr) ? made : EGL_NO_DISPLAY;
    }();
    return display;
}

// A 4.1 core context of the calling thread, current for the object's life. The bound API is per thread, so
// each thread binds it itself.
class ThreadContext {
public:
    ThreadContext() {
        if (Display() == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API))
            return;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(Display(), EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context != EGL_NO_CONTEXT && !eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            eglDestroyContext(Display(), context);
            context = EGL_NO_CONTEXT;
        }
    }
    ~ThreadContext() {
        if (context == EGL_NO_CONTEXT)
            return;
        eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(Display(), context);
        eglReleaseThread();
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    bool Ready() const { return context != EGL_NO_CONTEXT; }

private:
    EGLContext context = EGL_NO_CONTEXT;
};

// A keyed disc of one colour moving across a transparent ground, straight RGBA8, rows from the bottom.
std::vector<uint8_t> MovingDisc(int frame, const uint8_t (&rgb)[3]) {
    std::vector<uint8_t> texels(static_cast<size_t>(kW) * kH * 4, 0);
    const double cx = 10.0 + 1.5 * frame;
    const double cy = kH * 0.5;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const double cover = std::fmin(std::fmax((12.0 - d) / 3.0, 0.0), 1.0);
            uint8_t* texel = &texels[(static_cast<size_t>(y) * kW + x) * 4];
            for (int c = 0; c < 3; ++c)
                texel[c] = static_cast<uint8_t>(std::lround(rgb[c] * cover));
            texel[3] = static_cast<uint8_t>(std::lround(255.0 * cover));
        }
    return texels;
}

// What one thread of the host does: its own context, an instance made, set up, rendered for kFrames frames and
// freed. The pictures read back, one per frame; empty when a step failed (the failure is recorded).
struct Session {
    const char* name;
    uint8_t colour[3];
    std::vector<std::pair<const char*, float>> params;
};

// Another thread of the same host calling an instance while its GL thread renders it: started once the
// instance is made and set up, stopped after its last frame, before it is freed.
class Alongside {
public:
    virtual ~Alongside() = default;
    virtual void Start(void* instance) = 0;
    virtual void Stop() = 0;
};

std::vector<std::vector<uint8_t>> RenderSession(const Module& module, const Session& session,
                                                Alongside* alongside = nullptr) {
    std::vector<std::vector<uint8_t>> pictures;
    ThreadContext context;
    if (!context.Ready()) {
        ADD_FAILURE() << session.name << ": no GL context";
        return pictures;
    }
    GLuint textures[2] = {};
    GLuint fbo = 0;
    glGenTextures(2, textures);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    const ffgl::Viewport viewport{0, 0, kW, kH};
    void* instance = module.Call(ffgl::kInstantiateGL, &viewport).PointerValue;
    const bool made = instance != nullptr && instance != reinterpret_cast<void*>(uintptr_t{FF_FAIL});
    EXPECT_TRUE(made) << session.name << ": instantiate failed";
    for (const auto& [param, value] : session.params) {
        ffgl::SetParameter set{module.ParamIndex(param), {}};
        set.value.UIntValue = ffgl::FloatBits(value);
        EXPECT_EQ(module.Call(ffgl::kSetParameter, &set, instance).UIntValue, FF_SUCCESS) << param;
    }
    if (made && alongside)
        alongside->Start(instance);
    for (int frame = 0; made && frame < kFrames; ++frame) {
        const std::vector<uint8_t> input = MovingDisc(frame, session.colour);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, input.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        const double now = frame / 30.0;
        module.Call(ffgl::kSetTime, &now, instance);
        ffgl::Texture host{kW, kH, kW, kH, textures[0]};
        ffgl::Texture* list[1] = {&host};
        const ffgl::ProcessOpenGL process{1, list, fbo};
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(module.Call(ffgl::kProcessOpenGL, &process, instance).UIntValue, FF_SUCCESS)
            << session.name << ", frame " << frame;
        std::vector<uint8_t> picture(static_cast<size_t>(kW) * kH * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        pictures.push_back(std::move(picture));
    }
    if (made && alongside)
        alongside->Stop();
    if (made) {
        EXPECT_EQ(module.Call(ffgl::kDeinstantiateGL, 0u, instance).UIntValue, FF_SUCCESS);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(2, textures);
    glFinish();
    return pictures;
}

// Two settings far apart, so that the two threads run different passes: debris and the 3D look in one only.
const Session kSessions[2] = {
    {"first thread", {40, 120, 255}, {{"Hue", 0.6f}, {"Studio_3D", 1.0f}, {"Debris", 1.0f}, {"Motion_Mode", 1.0f}}},
    {"second thread", {255, 90, 30}, {{"Hue", 0.05f}, {"Sat_Boost", 1.8f}, {"Render_Scale", 3.0f}}},
};

// Differences of one 8-bit level are allowed: the same program on the same driver gives the same bytes here, but
// a driver may schedule rasterisation differently when two contexts run at once.
int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
    return largest;
}

class RenderThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(module.plugMain, nullptr) << dlerror();
        ASSERT_NE(Display(), EGL_NO_DISPLAY);
        ASSERT_EQ(module.Call(ffgl::kInitialiseV2, 0u).UIntValue, FF_SUCCESS);
    }
    void TearDown() override { module.Call(ffgl::kDeinitialise, 0u); }

    Module module;
};

TEST_F(RenderThreads, InstancesOnTwoThreadsAtOnceEachRenderWhatTheyRenderAlone) {
    std::vector<std::vector<uint8_t>> alone[2];
    for (int s = 0; s < 2; ++s)
        std::thread([&, s] { alone[s] = RenderSession(module, kSessions[s]); }).join();
    ASSERT_EQ(alone[0].size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(alone[1].size(), static_cast<size_t>(kFrames));
    ASSERT_NE(alone[0].back(), alone[1].back()) << "the two settings must differ in their pictures";

    // Both threads wait at the start line so that their instantiations, frames and teardowns overlap.
    std::vector<std::vector<uint8_t>> together[2];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s)
        threads.emplace_back([&, s] {
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            together[s] = RenderSession(module, kSessions[s]);
        });
    for (std::thread& thread : threads)
        thread.join();

    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(together[s].size(), static_cast<size_t>(kFrames)) << kSessions[s].name;
        for (int f = 0; f < kFrames; ++f)
            EXPECT_LE(LargestDifference(together[s][f], alone[s][f]), 1) << kSessions[s].name << ", frame " << f;
    }
}

// What a host's audio and UI threads send while its GL thread renders: time, beat info, every parameter in turn
// (options by their element values), host info, the sample rate and the option-element call, as fast as they
// go. Each parameter's value is asked back (and its display text) right after it is set: no other thread sets
// it, so the answer is exactly the value sent.
class HostSetter : public Alongside {
public:
    explicit HostSetter(const Module& host) : module(host) {
        const uint32_t count = module.Call(ffgl::kGetNumParameters, 0u).UIntValue;
        for (uint32_t i = 0; i < count; ++i) {
            ffgl::Range range{i, 0.0f, 1.0f};
            EXPECT_EQ(module.Call(ffgl::kGetRange, &range).UIntValue, FF_SUCCESS);
            const bool option = module.Call(ffgl::kGetParameterType, i).UIntValue == ffgl::kParamOption;
            ranges.push_back({range.min, range.max, option});
        }
    }
    ~HostSetter() override { Stop(); }

    void Start(void* instance) override {
        thread = std::thread([this, instance] { Run(instance); });
        // The first frame waits for the setter's first round, so the two surely overlap.
        while (rounds.load() == 0)
            std::this_thread::yield();
    }
    void Stop() override {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }
    int Rounds() const { return rounds.load(); }
    int Wrong() const { return wrong.load(); }

private:
    struct ParamRange {
        float min, max;
        bool option;
    };

    void Run(void* instance) {
        static const char kName[] = "setter thread";
        static const char kVersion[] = "1.0";
        const ffgl::HostInfo hostInfo{kName, kVersion};
        const void* const failPointer = reinterpret_cast<void*>(uintptr_t{FF_FAIL});
        for (int round = 1; !stop.load(); ++round) {
            bool right = true;
            const double seconds = 100.0 + round / 240.0;
            right &= module.Call(ffgl::kSetTime, &seconds, instance).UIntValue == FF_SUCCESS;
            const ffgl::BeatInfo beat{90.0f + static_cast<float>(round % 60), static_cast<float>(round % 97) / 97.0f};
            right &= module.Call(ffgl::kSetBeatInfo, &beat, instance).UIntValue == FF_SUCCESS;

            const uint32_t index = static_cast<uint32_t>(round) % static_cast<uint32_t>(ranges.size());
            const ParamRange& range = ranges[index];
            const float step = static_cast<float>(round % 5) / 4.0f;
            const float value = range.option ? std::round(range.min + (range.max - range.min) * step)
                                             : range.min + (range.max - range.min) * step;
            ffgl::SetParameter set{index, {}};
            set.value.UIntValue = ffgl::FloatBits(value);
            right &= module.Call(ffgl::kSetParameter, &set, instance).UIntValue == FF_SUCCESS;
            right &= module.Call(ffgl::kGetParameter, index, instance).UIntValue == ffgl::FloatBits(value);
            const auto* text = static_cast<const char*>(module.Call(ffgl::kGetParameterDisplay, index, instance)
                                                            .PointerValue);
            right &= text != nullptr && text != failPointer && text[0] != '\0';
            if (!range.option) {
                char expected[32];
                std::snprintf(expected, sizeof(expected), "%.3f", static_cast<double>(value));
                right &= text != nullptr && text != failPointer && std::strcmp(text, expected) == 0;
            }

            // The option-element call is refused as always (options travel through set parameter).
            const ffgl::SetElementValue element{index, 0, {}};
            right &= module.Call(ffgl::kSetElementValue, &element, instance).UIntValue == FF_FAIL;
            right &= module.Call(ffgl::kSetHostInfo, &hostInfo, instance).UIntValue == FF_SUCCESS;
            right &= module.Call(ffgl::kSetSampleRate, 44100u + static_cast<uint32_t>(round % 2) * 3900u, instance)
                         .UIntValue == FF_SUCCESS;
            if (!right)
                wrong.fetch_add(1);
            rounds.store(round);
        }
    }

    const Module& module;
    std::vector<ParamRange> ranges;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::atomic<int> wrong{0};
};

// A VJ host sends beat info from its audio thread, and time and parameter values from its UI thread, while its
// GL thread renders: under ThreadSanitizer any value a frame reads unguarded while another thread writes it is
// reported. The frames succeed, and every answer on the setter's side is right.
TEST_F(RenderThreads, TimeBeatAndParametersSentFromAnotherThreadDuringFrames) {
    HostSetter setter(module);
    std::vector<std::vector<uint8_t>> pictures;
    std::thread([&] { pictures = RenderSession(module, kSessions[0], &setter); }).join();
    EXPECT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    EXPECT_GT(setter.Rounds(), 0);
    EXPECT_EQ(setter.Wrong(), 0) << "rounds with a wrong answer, of " << setter.Rounds();
}

std::atomic<int> g_logged{0};
void CountLog(const char*) { g_logged.fetch_add(1); }

TEST_F(RenderThreads, ModuleWideCallsFromTwoThreadsAtOnceAnswerAlike) {
    const uint32_t count = module.Call(ffgl::kGetNumParameters, 0u).UIntValue;
    ASSERT_GT(count, 0u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i)
        names.emplace_back(static_cast<const char*>(module.Call(ffgl::kGetParameterName, i).PointerValue));

    constexpr int kRounds = 200;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    auto caller = [&](int which) {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            bool right = module.Call(ffgl::kInitialiseV2, 0u).UIntValue == FF_SUCCESS;
            module.setLog(which == 0 ? &CountLog : nullptr);
            const auto* info = static_cast<const ffgl::PluginInfo*>(module.Call(ffgl::kGetInfo, 0u).PointerValue);
            right = right && info && std::strncmp(info->name, "Orvi Tintward", sizeof(info->name)) == 0 &&
                    std::memcmp(info->uniqueId, "Q9TW", 4) == 0;
            right = right && module.Call(ffgl::kGetExtendedInfo, 0u).PointerValue != nullptr;
            right = right && module.Call(ffgl::kGetNumParameters, 0u).UIntValue == count;
            const uint32_t index = static_cast<uint32_t>(round) % count;
            const auto* name = static_cast<const char*>(module.Call(ffgl::kGetParameterName, index).PointerValue);
            right = right && name && names[index] == name;
            right = right && module.Call(ffgl::kGetPluginCaps, uint32_t{ffgl::kCapMaxInputFrames}).UIntValue == 1u;
            ffgl::Thumbnail size{0, 0, nullptr};
            right = right && module.Call(ffgl::kGetThumbnail, &size).UIntValue == FF_SUCCESS && size.width > 0;
            right = right && module.Call(ffgl::kDeinitialise, 0u).UIntValue == FF_SUCCESS;
            if (!right)
                wrong.fetch_add(1);
        }
    };
    std::thread first(caller, 0);
    std::thread second(caller, 1);
    first.join();
    second.join();
    module.setLog(nullptr);
    EXPECT_EQ(wrong.load(), 0) << "rounds with a wrong answer";
}

}  // namespace
