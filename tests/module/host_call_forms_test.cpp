// Call forms that hosts send beyond the protocol: small integers where a record pointer belongs (a bare
// parameter index to the display-name and group calls), pointers inside records that are no pointers, and
// the global calls out of their usual order. Every call must answer, nothing may crash, the host's GL state
// and objects must stay as they were, and the instance must go on rendering what an untouched one renders.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/gl_state.h"
#include "support/module_fixture.h"

namespace {

using PlugMain = ffgl::FFMixed (*)(uint32_t, ffgl::FFMixed, void*);

ffgl::FFMixed U(uint64_t value) {
    ffgl::FFMixed m;
    m.PointerValue = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
    return m;
}
ffgl::FFMixed P(const void* pointer) { return U(reinterpret_cast<uintptr_t>(pointer)); }

// A private copy of the module, so that its first call really is the first one it sees (the fixture's copy
// has been initialised already).
class FreshModule {
public:
    FreshModule() {
        path = std::filesystem::temp_directory_path() / ("host_call_forms_" + std::to_string(getpid()) + ".so");
        std::filesystem::copy_file(FX_MODULE_PATH, path, std::filesystem::copy_options::overwrite_existing);
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            plugMain = reinterpret_cast<PlugMain>(dlsym(handle, "plugMain"));
    }
    ~FreshModule() {
        if (handle)
            dlclose(handle);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ffgl::FFMixed operator()(uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const {
        return plugMain(code, input, instance);
    }
    PlugMain plugMain = nullptr;

private:
    std::filesystem::path path;
    void* handle = nullptr;
};

// The host's side: an input picture with soft alpha and an output framebuffer; renders one frame of an
// instance at a host time and reads it back.
class Stage {
public:
    static constexpr int kW = 32, kH = 18;
    Stage() {
        input = ffgl::Texture{16, 8, 16, 8, MakeTextureRGBA8(16, 8, SoftAlphaPicture())};
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~Stage() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colour);
        DeleteTexture(input.handle);
    }
    // Leaves the framebuffer binding and the viewport as it found them.
    std::vector<uint8_t> Render(const FreshModule& call, void* instance, double seconds) {
        EXPECT_EQ(call(ffgl::kSetTime, P(&seconds), instance).UIntValue, FF_SUCCESS);
        GLint bound = 0, viewport[4] = {};
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ffgl::Texture* list[1] = {&input};
        ffgl::ProcessOpenGL frame{1, list, fbo};
        EXPECT_EQ(call(ffgl::kProcessOpenGL, P(&frame), instance).UIntValue, FF_SUCCESS);
        std::vector<uint8_t> pixels(kW * kH * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        return pixels;
    }
    ffgl::Texture input{};
    GLuint fbo = 0;

private:
    GLuint colour = 0;
};

// The settings both instances render with: the stabiliser, the motion reveal, the 3D look and debris all run,
// so that a stray write into any of their state would show.
void SetUpLook(const FreshModule& call, void* instance) {
    const struct {
        uint32_t index;
        float value;
    } settings[] = {{17, 1.0f}, {6, 1.0f}, {10, 1.0f}, {14, 9.0f}, {11, 1.0f}};
    for (const auto& s : settings) {
        ffgl::SetParameter set{s.index, {}};
        set.value.UIntValue = ffgl::FloatBits(s.value);
        ASSERT_EQ(call(ffgl::kSetParameter, P(&set), instance).UIntValue, FF_SUCCESS) << s.index;
    }
}

TEST_F(ModuleTest, MalformedAndOutOfOrderCallsAnswerAndLeaveTheInstanceAsItWas) {
    FreshModule call;
    ASSERT_NE(call.plugMain, nullptr) << dlerror();
    Stage stage;
    const GLObjectCensus withHost = GLObjectCensus::Take();
    glBindFramebuffer(GL_FRAMEBUFFER, stage.fbo);
    glViewport(1, 2, 20, 10);
    const GLStateSnapshot host = GLStateSnapshot::Capture();
    auto expectClean = [&](const std::string& after) {
        EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(host), "") << "after " << after;
        EXPECT_EQ(TakeGLErrors(), "") << "after " << after;
    };
    void* const failPointer = FailPointer();

    // Orders hosts use: instantiate before the module is initialised, then initialise naming that instance;
    // initialise twice; host info and sample rate before any instance; deinitialise while an instance lives.
    ffgl::Viewport viewport{0, 0, Stage::kW, Stage::kH};
    void* victim = call(ffgl::kInstantiateGL, P(&viewport)).PointerValue;
    ASSERT_NE(victim, failPointer);
    ASSERT_NE(victim, nullptr);
    expectClean("instantiate before initialise");
    EXPECT_EQ(call(ffgl::kInitialiseV2, U(0), victim).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffgl::kInitialiseV2, U(0)).UIntValue, FF_SUCCESS);
    char hostName[] = "Host", hostVersion[] = "1.0";
    ffgl::HostInfo hostInfo{hostName, hostVersion};
    call(ffgl::kSetHostInfo, P(&hostInfo));   // answered either way; needs no instance to be safe
    call(ffgl::kSetSampleRate, U(48000));
    EXPECT_EQ(call(ffgl::kSetHostInfo, P(&hostInfo), victim).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffgl::kSetSampleRate, U(48000), victim).UIntValue, FF_SUCCESS);
    void* reference = call(ffgl::kInstantiateGL, P(&viewport)).PointerValue;
    ASSERT_NE(reference, failPointer);
    EXPECT_EQ(call(ffgl::kDeinitialise, U(0), reference).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffgl::kInitialiseV2, U(0)).UIntValue, FF_SUCCESS);
    expectClean("the orders of initialise");
    SetUpLook(call, victim);
    SetUpLook(call, reference);

    EXPECT_EQ(stage.Render(call, victim, 0.5), stage.Render(call, reference, 0.5)) << "first frame";
    expectClean("the first frames");

    // Every code whose input is a record pointer, given every value below 64 KiB, and values whose low half
    // is an index and whose high half is not a user-space address, with and without an instance: each
    // answers its own failure. A read through any of them would crash the test.
    struct PointerCode {
        uint32_t code;
        void* failure;
    };
    const PointerCode pointerCodes[] = {
        {ffgl::kSetParameter, failPointer}, {ffgl::kProcessOpenGL, failPointer},
        {ffgl::kInstantiateGL, failPointer}, {ffgl::kSetTime, failPointer}, {ffgl::kResize, failPointer},
        {ffgl::kGetElementLabel, nullptr}, {ffgl::kGetElementValue, failPointer},
        {ffgl::kSetElementValue, failPointer}, {ffgl::kSetBeatInfo, failPointer},
        {ffgl::kSetHostInfo, failPointer}, {ffgl::kGetRange, failPointer},
        {ffgl::kGetParameterEvents, failPointer}, {ffgl::kGetParameterGroup, failPointer},
        {ffgl::kGetParameterDisplayName, failPointer},
    };
    // All 8 bytes are compared: a FF_FAIL answer has its high half zeroed, the same bits as the failure pointer.
    const uint64_t outsideUserSpace[] = {0xFFFFFFFF00000003ull, 0x0000800000000000ull, 0xFFFFFFFFFFFFFFFFull,
                                         0x1234567800000011ull};
    for (const PointerCode& c : pointerCodes) {
        for (void* instance : {static_cast<void*>(nullptr), victim}) {
            int wrong = 0;
            for (uint64_t value = 0; value < 0x10000; ++value)
                wrong += call(c.code, U(value), instance).PointerValue != c.failure ? 1 : 0;
            for (uint64_t value : outsideUserSpace)
                wrong += call(c.code, U(value), instance).PointerValue != c.failure ? 1 : 0;
            EXPECT_EQ(wrong, 0) << "code " << c.code << (instance ? " with" : " without") << " an instance";
        }
        expectClean("code " + std::to_string(c.code) + " with small values");
    }

    // Pointers inside records: the display name's and the group's text buffer, the frame's texture list and
    // its entries.
    const uint64_t small[] = {1, 2, 3, 21, 255, 4096, 0xFFFF, 0xFFFFFFFF00000003ull};
    for (uint64_t value : small) {
        ffgl::ParameterText text{3, {reinterpret_cast<char*>(static_cast<uintptr_t>(value)), 16}};
        EXPECT_EQ(call(ffgl::kGetParameterDisplayName, P(&text), victim).UIntValue, FF_FAIL) << value;
        EXPECT_EQ(call(ffgl::kGetParameterGroup, P(&text), victim).UIntValue, FF_FAIL) << value;
        EXPECT_EQ(call(ffgl::kGetParameterGroup, P(&text)).UIntValue, FF_FAIL) << value;
        ffgl::ProcessOpenGL badList{1, reinterpret_cast<ffgl::Texture**>(static_cast<uintptr_t>(value)), stage.fbo};
        EXPECT_EQ(call(ffgl::kProcessOpenGL, P(&badList), victim).UIntValue, FF_FAIL) << value;
        ffgl::Texture* entries[1] = {reinterpret_cast<ffgl::Texture*>(static_cast<uintptr_t>(value))};
        ffgl::ProcessOpenGL badEntry{1, entries, stage.fbo};
        EXPECT_EQ(call(ffgl::kProcessOpenGL, P(&badEntry), victim).UIntValue, FF_FAIL) << value;
        expectClean("a record holding " + std::to_string(value));
    }

    // Codes whose input is a value take small values as they are: none reads through it. The element
    // separators answer a count, 0, for every parameter, a bad index and any instance.
    const uint32_t valueCodes[] = {ffgl::kGetParameterName, ffgl::kGetParameterDefault, ffgl::kGetParameterDisplay,
                                   ffgl::kGetParameter, ffgl::kGetPluginCaps, ffgl::kGetParameterType,
                                   ffgl::kGetInputStatus, ffgl::kGetNumElements, ffgl::kGetParameterUsage,
                                   ffgl::kGetParameterVisibility, ffgl::kGetNumElementSeparators,
                                   ffgl::kConnect, ffgl::kDisconnect, ffgl::kSetSampleRate, ffgl::kGetThumbnail,
                                   ffgl::kGetInfo, ffgl::kGetExtendedInfo, ffgl::kGetPluginShortName, 3, 11, 12, 14,
                                   ffgl::kInitialiseV1, 47, 48, 49, 52, 999};
    for (uint32_t code : valueCodes)
        for (uint64_t value : small)
            for (void* instance : {static_cast<void*>(nullptr), victim})
                call(code, U(value), instance);
    expectClean("the value codes");
    for (void* instance : {static_cast<void*>(nullptr), victim, static_cast<void*>(&stage)})
        for (uint32_t index : {0u, 6u, 14u, 20u, 21u, 0xFFFFu})
            EXPECT_EQ(call(ffgl::kGetNumElementSeparators, U(index), instance).UIntValue, 0u) << index;

    // The instance renders on exactly as the one that saw none of this.
    for (double t : {0.55, 0.6})
        EXPECT_EQ(stage.Render(call, victim, t), stage.Render(call, reference, t)) << "frame at " << t;
    expectClean("the frames after");

    // Deinitialise naming an instance before it is deinstantiated; the module's objects all go.
    EXPECT_EQ(call(ffgl::kDeinitialise, U(0), victim).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffgl::kDeinstantiateGL, U(0), victim).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffgl::kDeinstantiateGL, U(0), reference).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffgl::kDeinitialise, U(0)).UIntValue, FF_SUCCESS);
    expectClean("deinstantiate");
    EXPECT_EQ(GLObjectCensus::Take().ToString(), withHost.ToString());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
