// Allocation failures inside the built module, one at a time: every heap allocation the module makes while it is
// instantiated and while it draws its first frames is refused in turn. The host must only ever see FF_SUCCESS or
// a failure code, never an exception, and whatever an instance made in the host's context must be gone once the
// instance is (or never became) one.
//
// This binary replaces the global operator new. Only allocations the module asks for count: the first caller
// past the C++ runtime must lie in the module, so the driver's own allocations (the shader compiler is C++)
// are never refused.
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "support/gl_state.h"
#include "support/module_fixture.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<long> moduleAllocations{0};
std::atomic<long> refuseAt{0};   // 1-based index of the module allocation to refuse; 0 refuses none
thread_local bool inside = false;

// Where the code of each loaded object lies, gathered once the module is loaded and before any allocation is
// refused: a caller is then placed by comparing addresses. Every allocation of the driver's shader compiler
// passes through here, so a symbol-table search per call (dladdr) would take nearly all of the run.
enum class Owner { kOther, kPassThrough, kModule };
struct CodeRange {
    uintptr_t begin, end;
    Owner owner;
};
constexpr int kMaxCodeRanges = 256;
CodeRange codeRanges[kMaxCodeRanges];
std::atomic<int> codeRangeCount{0};

Owner OwnerOf(const char* path, bool first) {
    // The first object listed is this binary; the C++ runtime only passes the call on.
    if (first || std::strstr(path, "libstdc++") != nullptr || std::strstr(path, "libgcc_s") != nullptr)
        return Owner::kPassThrough;
    return std::strstr(path, "Orvi_Tintward") != nullptr ? Owner::kModule : Owner::kOther;
}

void GatherCodeRanges() {
    int count = 0;
    bool first = true;
    auto add = [&](dl_phdr_info* info) {
        for (int i = 0; i < info->dlpi_phnum && count < kMaxCodeRanges; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
                continue;
            const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
            codeRanges[count++] = {begin, begin + segment.p_memsz, OwnerOf(info->dlpi_name, first)};
        }
        first = false;
    };
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            (*static_cast<decltype(add)*>(data))(info);
            return 0;
        },
        &add);
    codeRangeCount = count;
}

Owner OwnerOfAddress(const void* address) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const int count = codeRangeCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        if (a >= codeRanges[i].begin && a < codeRanges[i].end)
            return codeRanges[i].owner;
    return Owner::kOther;
}

// True when the nearest caller outside this binary and the C++ runtime is the module.
bool CalledByModule() {
    void* frames[16];
    const int depth = backtrace(frames, 16);
    for (int i = 1; i < depth; ++i) {
        const Owner owner = OwnerOfAddress(frames[i]);
        if (owner != Owner::kPassThrough)
            return owner == Owner::kModule;
    }
    return false;
}

// Whether this allocation is to be refused; counts the module's allocations while armed.
bool Refuse() {
    if (!armed.load(std::memory_order_relaxed) || inside)
        return false;
    inside = true;   // backtrace may allocate itself
    const bool fromModule = CalledByModule();
    inside = false;
    if (!fromModule)
        return false;
    const long index = moduleAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
    return index == refuseAt.load(std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    if (Refuse())
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kWidth = 480;   // a field 480 x 16, the smallest the frame makes
constexpr int kHeight = 16;

// Parameters set before each frame: stages that allocate on their first use switch on one after the other.
struct FrameSetting {
    uint32_t index;
    float value;
};
const FrameSetting kFrameSettings[] = {
    {17, 1.0f},   // "Scope" "Person": the input stabiliser
    {6, 1.0f},    // "Motion_Mode" "Motion": the reveal history
    {20, 3.0f},   // "Render_Scale" "50%": the scaled target and its copy
    {14, 9.0f},   // "Material" "Sparks": the debris system
};

class AllocationFailure : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // backtrace loads its unwinder on first use: before the ranges are taken, and never while armed.
        void* frame[1];
        backtrace(frame, 1);
        GatherCodeRanges();
        std::vector<float> texels(static_cast<size_t>(kWidth) * kHeight * 4, 0.6f);
        inputTexture = MakeTextureRGBA32F(kWidth, kHeight, texels);
        input = ffgl::Texture{kWidth, kHeight, kWidth, kHeight, inputTexture};
        ASSERT_TRUE(output.Allocate(kWidth, kHeight, GL_RGBA8));
    }
    void TearDown() override {
        output.Release();
        DeleteTexture(inputTexture);
        ModuleTest::TearDown();
    }

    struct Outcome {
        long instantiationAllocations = 0;   // the module's allocations up to the end of instantiate
        bool instantiated = false;
        int failedFrames = 0;
        std::string fault;   // empty while the host saw only result codes and its context as it left it
    };

    // One instance's life with the module's allocation number `refuse` refused (0: none): instantiate, a frame
    // after each setting, deinstantiate.
    Outcome RunSession(long refuse) {
        Outcome out;
        auto call = [&](uint32_t code, const void* argument, void* instance) {
            ffgl::FFMixed result{};
            armed = true;
            try {
                result = module.Call(code, argument, instance);
            } catch (...) {
                out.fault = "an exception crossed plugMain on code " + std::to_string(code);
            }
            armed = false;
            return result;
        };

        moduleAllocations = 0;
        refuseAt = refuse;
        const ffgl::Viewport viewport{0, 0, kWidth, kHeight};
        void* instance = call(ffgl::kInstantiateGL, &viewport, nullptr).PointerValue;
        out.instantiated = out.fault.empty() && instance != nullptr && instance != FailPointer();
        out.instantiationAllocations = moduleAllocations.load();
        if (!out.instantiated)
            return out;

        glBindFramebuffer(GL_FRAMEBUFFER, output.GetFBOHandle());
        glViewport(0, 0, kWidth, kHeight);
        const GLStateSnapshot before = GLStateSnapshot::Capture();
        double time = 0.0;
        for (const FrameSetting& setting : kFrameSettings) {
            ffgl::SetParameter set{setting.index, {}};
            set.value.UIntValue = ffgl::FloatBits(setting.value);
            call(ffgl::kSetParameter, &set, instance);
            time += 1.0 / 60.0;
            call(ffgl::kSetTime, &time, instance);
            ffgl::Texture* inputs[1] = {&input};
            ffgl::ProcessOpenGL record{1, inputs, output.GetFBOHandle()};
            if (call(ffgl::kProcessOpenGL, &record, instance).UIntValue != FF_SUCCESS)
                ++out.failedFrames;
            const std::string changed = GLStateSnapshot::Capture().DiffFrom(before);
            if (!changed.empty() && out.fault.empty())
                out.fault = "a frame left the GL state changed: " + changed;
            if (!out.fault.empty())
                break;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        refuseAt = 0;
        module.Call(ffgl::kDeinstantiateGL, 0u, instance);
        return out;
    }

    struct Sweep {
        long total = 0;
        long instantiationAllocations = 0;
        int refusedInstantiations = 0;
        int failedFrames = 0;
    };

    // A session with nothing refused counts the module's allocations (and warms the driver's shader cache); then
    // a session per refused allocation, every `stride`-th from the first of the frames or of the instantiation.
    Sweep RefuseInTurn(bool framesOnly, long stride) {
        Sweep sweep;
        const Outcome counted = RunSession(0);
        EXPECT_TRUE(counted.instantiated);
        EXPECT_TRUE(counted.fault.empty()) << counted.fault;
        EXPECT_EQ(counted.failedFrames, 0);
        sweep.total = moduleAllocations.load();
        sweep.instantiationAllocations = counted.instantiationAllocations;
        EXPECT_GT(sweep.total, 0) << "no allocation of the module was seen: the seam does not reach it";
        if (HasFailure())
            return sweep;
        const GLObjectCensus baseline = GLObjectCensus::Take();

        for (long refuse = framesOnly ? sweep.instantiationAllocations + 1 : 1; refuse <= sweep.total;
             refuse += stride) {
            const Outcome outcome = RunSession(refuse);
            EXPECT_TRUE(outcome.fault.empty())
                << "allocation " << refuse << " of " << sweep.total << ": " << outcome.fault;
            sweep.refusedInstantiations += outcome.instantiated ? 0 : 1;
            sweep.failedFrames += outcome.failedFrames;
            const GLObjectCensus after = GLObjectCensus::Take();
            EXPECT_EQ(after, baseline) << "allocation " << refuse << " of " << sweep.total << ": " << after.ToString()
                                       << " instead of " << baseline.ToString();
            if (HasFailure())
                break;
        }
        return sweep;
    }

    GLuint inputTexture = 0;
    ffgl::Texture input{};
    ffglex::Framebuffer output;
};

TEST_F(AllocationFailure, EveryRefusedAllocationEndsAsAResultCodeAndLeavesNothingBehind) {
    const Sweep sweep = RefuseInTurn(false, 1);
    std::printf("%ld module allocations refused one at a time: %d instantiations and %d frames failed\n",
                sweep.total, sweep.refusedInstantiations, sweep.failedFrames);
    // Refusals reached both the instantiation and the frames.
    EXPECT_GT(sweep.refusedInstantiations, 0);
    EXPECT_GT(sweep.failedFrames, 0);
}

// With the pass timers on, a frame that throws does so while a GL_TIME_ELAPSED query runs: it must not stay
// running in the host's context (the state table asks for the current one). The switch is read when the module
// loads, so a copy of it is loaded with the variable set. Only the frames' allocations are refused, every fifth:
// a throw anywhere in a frame leaves the same running query, and the instantiation has no timer running.
TEST_F(AllocationFailure, WithPassTimersAFrameThatThrowsLeavesNoTimerRunning) {
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("Orvi_Tintward_pass_times_" + std::to_string(getpid()) + ".so");
    std::filesystem::copy_file(FX_MODULE_PATH, copy, std::filesystem::copy_options::overwrite_existing);
    setenv("FX_PASS_TIMES", "1", 1);
    std::string error;
    const bool loaded = module.Load(copy.string(), &error);
    unsetenv("FX_PASS_TIMES");
    std::filesystem::remove(copy);
    ASSERT_TRUE(loaded) << error;
    GatherCodeRanges();

    const Sweep sweep = RefuseInTurn(true, 5);
    std::printf("with pass timers, every fifth of %ld frame allocations refused: %d frames failed\n",
                sweep.total - sweep.instantiationAllocations, sweep.failedFrames);
    EXPECT_GT(sweep.failedFrames, 0);
}

}  // namespace
