#include "bench/timing/cells.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/profiles/scene.h"
#include "bench/timing/frame_timing.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"
#include "plugin/tintward.h"

namespace {

// The plugin's objects, with their pass timers and effect builds in reach: the bench takes each frame's group
// times itself, and warms up until the build for the profile's parameters has drawn.
class TimedTintward : public VUVU_Tintward {
public:
    using FXBase::effectVariants;
    using FXBase::passTimers;
};

// GPU time per pass group, from the plugin's own pass timers in this process: the loaded module keeps its
// timers off (the switch is read when it loads), so the cell's frame times are not disturbed by them.
void MeasureGroups(const Options& options, const Profile& profile, Size size, FrameFeed& feed, const Output& output,
                   const CopyPass& copy, CellResult& result) {
    // The yardstick for comparing the analysis across sizes: the same small copy after every frame.
    Output reference;
    Output copyTarget;
    if (!reference.Create(kReferenceWidth, kReferenceHeight) || !copyTarget.Create(size.width, size.height))
        return;
    const GLuint referenceSource = FrameFeed::MakeTexture(kReferenceWidth, kReferenceHeight, nullptr);
    GLuint copyQuery = 0;
    glGenQueries(1, &copyQuery);
    // On before Init, which makes the instance's queries only when the switch is on.
    ResetPassTimersForTest(true);
    TimedTintward plugin;
    const ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)};
    auto release = [&] {
        ResetPassTimersForTest(false);
        glDeleteQueries(1, &copyQuery);
        glDeleteTextures(1, &referenceSource);
    };
    if (plugin.InitGL(viewport) != FF_SUCCESS) {
        release();
        return;
    }
    for (const auto& [name, value] : profile.params)
        for (size_t i = 0; i < plugin.GetParamCount(); ++i)
            if (plugin.GetParamAt(i)->GetName() == name)
                plugin.GetParamAt(i)->SetValue(value);
    PassTimesWindow& window = ThePassTimesWindow();
    std::vector<double> perGroup[kPassSlotCount];
    std::vector<double> units;
    std::vector<double> copyGpuMs;
    std::vector<double> fieldsInCopies;
    // A build still compiling, or drawing for the first time, is a switch's cost, not a steady frame's.
    constexpr int kMaxWarmUp = 12;
    int measureFrom = -1;
    const int maxFrames = kMaxWarmUp + 4 * options.groupFrames;
    for (int n = 0; static_cast<int>(perGroup[0].size()) < options.groupFrames && n < maxFrames; ++n) {
        feed.Feed(n);
        plugin.SetHostTime(n * kFrameSeconds);
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
        glViewport(0, 0, size.width, size.height);
        ffgl::Texture* inputs[1] = {&feed.record};
        const ffgl::ProcessOpenGL frame{1, inputs, output.fbo};
        plugin.ProcessOpenGL(frame);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The timers never wait for the GPU; the bench does, so that the sums hold this frame and no other
        // (every earlier frame was taken the same way), then starts them afresh.
        glFinish();
        plugin.passTimers.Collect();
        const bool timed = window.measuredFrames == 1;
        double ms[kPassSlotCount];
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            ms[slot] = window.sumMs[slot];
            window.sumMs[slot] = 0.0;
        }
        window.measuredFrames = 0;
        window.calls = 0;
        if (measureFrom < 0) {
            // The build for the profile's parameters (the full program for key 0) drew this frame.
            const bool drawn = plugin.effectVariants.Drawn() == plugin.effectVariants.Key();
            if ((n + 1 >= options.groupWarmUp && drawn) || n + 1 >= kMaxWarmUp)
                measureFrom = n + 1;
            continue;
        }
        if (!timed)
            continue;
        for (int slot = 0; slot < kPassSlotCount; ++slot)
            perGroup[slot].push_back(ms[slot]);
        glFinish();
        const Clock::time_point t0 = Clock::now();
        copy.Run(referenceSource, reference.fbo, kReferenceWidth, kReferenceHeight);
        glFinish();
        const double yardstickMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        units.push_back((ms[kPassStab] + ms[kPassFields]) / std::max(yardstickMs, 1e-6));
        // The same-size copy in the pass timers' own units, right after the frame it is compared with.
        const double c = GpuMs(copyQuery, [&] { copy.Run(feed.input, copyTarget.fbo, size.width, size.height); });
        copyGpuMs.push_back(c);
        fieldsInCopies.push_back(ms[kPassFields] / std::max(c, 1e-6));
    }
    for (int slot = 0; slot < kPassSlotCount; ++slot)
        result.groupMs[slot] = Median(perGroup[slot]);
    result.analysisUnits = Median(units);
    result.copyGpuMs = Median(copyGpuMs);
    result.fieldsCopies = Median(fieldsInCopies);
    plugin.DeInitGL();
    release();
}

}  // namespace

CellResult RunCell(const Options& options, const PluginModule& module, const PluginDescription& description,
                   const Profile& profile, Size size, const CopyPass& copy) {
    CellResult result;
    result.profile = profile.name;
    result.size = size;
    FrameFeed feed;
    Output output;
    Output copyTarget;
    Output yardstick;
    if (!feed.Create(size.width, size.height, profile.input) || !output.Create(size.width, size.height) ||
        !copyTarget.Create(size.width, size.height) || !yardstick.Create(kReferenceWidth, kReferenceHeight))
        return result;
    const GLuint yardstickSource = FrameFeed::MakeTexture(kReferenceWidth, kReferenceHeight, nullptr);

    HostInstance instance(module);
    std::string error;
    if (!instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error) ||
        !SetProfile(instance, description, profile)) {
        std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        return result;
    }

    // The timed frames are also the steady-state frames checked for heap allocations and GPU waits.
    const Timings timings = TimeFrames(
        options, [&](int n) { feed.Feed(n); },
        [&](int n) {
            const bool check = n >= options.warmUp;
            if (check) {
                framecheck::StartCountingAllocations();
                framecheck::StartRecordingWaits();
            }
            HostFrame(instance, feed, output, size, n);
            if (check) {
                const framecheck::WaitCounts waits = framecheck::StopRecordingWaits();
                const long allocations = framecheck::StopCountingAllocations();
                result.allocations += allocations;
                result.allocatingFrames += allocations > 0 ? 1 : 0;
                for (int c = 0; c < framecheck::kWaitCallCount; ++c)
                    result.waits.calls[c] += waits.calls[c];
                ++result.checkedFrames;
            }
        },
        [&] { copy.Run(feed.input, copyTarget.fbo, size.width, size.height); },
        [&] { copy.Run(yardstickSource, yardstick.fbo, kReferenceWidth, kReferenceHeight); });
    instance.Destroy();
    glDeleteTextures(1, &yardstickSource);
    result.frameUnits = Median(timings.fixedRatios);
    result.frameMs = timings.frameMs;
    result.copyMs = Median(timings.referenceMs);
    result.ratio = Median(timings.ratios);

    MeasureGroups(options, profile, size, feed, output, copy, result);
    result.ok = !result.frameMs.empty() && result.copyMs > 0.0;
    return result;
}

const CellResult* Find(const std::vector<CellResult>& cells, const std::string& profile, int width) {
    for (const CellResult& c : cells)
        if (c.ok && c.profile == profile && c.size.width == width)
            return &c;
    return nullptr;
}
