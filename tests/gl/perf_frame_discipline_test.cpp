// Once the first frames have made their targets, a frame allocates nothing on the heap and never makes the
// CPU wait for the GPU (while the diagnostics are off). The plugin's objects run in this process, where
// bench/frame_discipline.cpp counts every operator new and records every read-back or wait call.
//
// What counts as a wait: glFinish, glReadPixels, glGetTexImage, any glGetQueryObject*, glClientWaitSync,
// buffer reads and maps. The frame's glGetIntegerv (bindings, viewport) and glGetFloatv (clear colour) are
// state queries that Mesa answers from the context without synchronising with the rasteriser, so they are
// allowed; so is glFlush, which returns without waiting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bench/frame_discipline.h"
#include "diagnostics/pass_timers.h"
#include "diagnostics/platform.h"
#include "gl/diagnostics_result_read_spy.h"
#include "support/tintward_probe.h"

namespace {

// The performance log's switch is looked at every 3 s of its clock (and builds path strings when it is);
// a frozen clock keeps that check on the first frame, so what is left is what every frame does.
double FrozenClock() { return 1000.0; }
const char* NothingDefined(const char*) { return nullptr; }
std::string NoDocuments() { return std::string(); }
const PerfSeams kQuietDiagnostics{&FrozenClock, &NothingDefined, &NoDocuments};

struct Profile {
    const char* name;
    std::vector<std::pair<const char*, float>> params;
};

const Profile kProfiles[] = {
    {"default", {}},
    {"keyed", {{"Scope", 1}, {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1}, {"Studio_3D", 1}}},
    {"debris", {{"Scope", 1}, {"Motion_Mode", 1}, {"Studio_3D", 1}, {"Material", 9}, {"Debris", 1}}},
    {"half", {{"Render_Scale", 3}}},
};

// A wide viewport keeps the analysis field at 480 x 30 texels: the frames stay quick on llvmpipe.
constexpr int kWidth = 128, kHeight = 8;

// A keyed blob that moves a little every frame, premultiplied, bottom row first.
std::vector<float> MovingDisc(int frame) {
    std::vector<float> texels(static_cast<size_t>(kWidth) * kHeight * 4);
    const double cx = 40.0 + 3.0 * frame;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double d = std::fabs(x + 0.5 - cx);
            const float a = static_cast<float>(std::fmin(1.0, std::fmax(0.0, (12.0 - d) / 3.0)));
            float* t = &texels[(static_cast<size_t>(y) * kWidth + x) * 4];
            t[0] = 0.9f * a;
            t[1] = 0.3f * a;
            t[2] = (0.2f + 0.01f * static_cast<float>(x)) * a;
            t[3] = a;
        }
    return texels;
}

class FrameDiscipline : public ::testing::Test {
protected:
    void SetUp() override {
        TestGL();
        framecheck::InstallWaitRecorder();
        SetPerfSeamsForTest(&kQuietDiagnostics);
        ResetPassTimersForTest(false);
    }
    void TearDown() override {
        ResetPassTimersForTest(false);
        SetPerfSeamsForTest(nullptr);
    }

    struct Steady {
        long allocations = 0;
        framecheck::WaitCounts waits;
    };
    // Warm-up frames, then frames counted one by one (the input upload stays outside the counts).
    static Steady RunFrames(const Profile& profile, int warmUp = 3, int counted = 3) {
        ProbeHost host(kWidth, kHeight, kWidth, kHeight);
        for (const auto& [name, value] : profile.params)
            host.plugin.Set(name, value);
        Steady steady;
        for (int n = 0; n < warmUp + counted; ++n) {
            host.FillInput(MovingDisc(n));
            const bool count = n >= warmUp;
            if (count) {
                framecheck::StartCountingAllocations();
                framecheck::StartRecordingWaits();
            }
            EXPECT_EQ(host.Frame(n / 60.0), FF_SUCCESS) << profile.name;
            if (count) {
                const framecheck::WaitCounts waits = framecheck::StopRecordingWaits();
                steady.allocations += framecheck::StopCountingAllocations();
                for (int c = 0; c < framecheck::kWaitCallCount; ++c)
                    steady.waits.calls[c] += waits.calls[c];
            }
        }
        return steady;
    }
};

TEST_F(FrameDiscipline, SteadyFramesNeitherAllocateNorWait) {
    for (const Profile& profile : kProfiles) {
        const Steady steady = RunFrames(profile);
        EXPECT_EQ(steady.allocations, 0) << profile.name;
        for (int c = 0; c < framecheck::kWaitCallCount; ++c)
            EXPECT_EQ(steady.waits.calls[c], 0) << profile.name << ": " << framecheck::WaitCallName(c);
    }
}

// The probes are not blind: the first frame allocates its targets and caches, and the pass timers, which
// look at their queries' availability every frame, are seen doing so.
TEST_F(FrameDiscipline, ProbesSeeWhatTheyLookFor) {
    const Steady first = RunFrames(kProfiles[1], 0, 1);
    EXPECT_GT(first.allocations, 0);

    ResetPassTimersForTest(true);
    const Steady timed = RunFrames(kProfiles[0], 2, 2);
    EXPECT_GE(timed.waits.calls[framecheck::kGetQueryObject], 2 * 8);
}

// With the pass timers on, a steady frame still allocates nothing and waits for nothing: it asks whether
// results are there, and reads only those that are.
TEST_F(FrameDiscipline, PassTimersReadWithoutWaiting) {
    ResultReadSpy::reads = ResultReadSpy::waits = 0;
    ResultReadSpy spy;
    for (const Profile& profile : kProfiles) {
        ResetPassTimersForTest(true);   // the line, every 30 calls, is not a steady frame's work
        const Steady steady = RunFrames(profile, 3, 2 * PassTimers::kFramesInFlight);
        EXPECT_EQ(steady.allocations, 0) << profile.name;
        // Availability questions are query-object calls too; the spy below tells them from waiting reads.
        for (int c = 0; c < framecheck::kWaitCallCount; ++c) {
            if (c == framecheck::kGetQueryObject)
                continue;
            EXPECT_EQ(steady.waits.calls[c], 0) << profile.name << ": " << framecheck::WaitCallName(c);
        }
    }
    EXPECT_EQ(ResultReadSpy::waits, 0) << "a pass time was read before the GPU had it";
}

}  // namespace
