#include "bench/timing/switches.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/profiles/scene.h"
#include "bench/timing/frame_timing.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"
#include "sdk/gl.h"

namespace {

// From the defaults ("Studio_3D" 0, "Volume_3D" 0, "Motion_Mode" "No Motion", "Inertia" 1) each step changes
// which build draws; every other one wants a combination the instance has never had, the others go back to one
// it has. None reaches the full program alone: that needs all four parts on, "Motion_Mode" included, which
// also starts the motion analysis and would mix its first frames into the program's.
const std::vector<SwitchStep>& SwitchSteps() {
    static const std::vector<SwitchStep> steps = {
        {"Studio_3D 0 -> 0.5", {{"Studio_3D", 0.5f}}, true},
        {"Studio_3D 0.5 -> 0", {{"Studio_3D", 0.0f}}, false},
        {"Inertia 1 -> 0", {{"Inertia", 0.0f}}, true},
        {"Inertia 0 -> 1", {{"Inertia", 1.0f}}, false},
        {"Studio_3D + Volume_3D 0 -> 0.5", {{"Studio_3D", 0.5f}, {"Volume_3D", 0.5f}}, true},
        {"Studio_3D + Volume_3D 0.5 -> 0", {{"Studio_3D", 0.0f}, {"Volume_3D", 0.0f}}, false},
    };
    return steps;
}

}  // namespace

// A fresh instance of the loaded module at 1920x1080 with the "default" profile, driven through plugMain: its
// steady frames, then each switch and the frames after it, timed one by one with the GPU finished on both sides.
// It runs before any cell, so that no build it asks for has been compiled in this process (and the driver's
// cache directory is empty) and every new build pays its compile and its first draw here.
SwitchResult MeasureSwitches(const Options& options, const PluginModule& module, const PluginDescription& description,
                             const std::string& cacheNote) {
    SwitchResult result;
    result.cache = cacheNote;
    result.parallelCompile = GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile;
    const Size size = result.size;
    FrameFeed feed;
    Output output;
    if (!feed.Create(size.width, size.height, Input::Opaque) || !output.Create(size.width, size.height))
        return result;
    HostInstance instance(module);
    std::string error;
    if (!instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error)) {
        std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        return result;
    }
    int n = 0;
    auto frame = [&] {
        feed.Feed(n);
        glFinish();
        const Clock::time_point t0 = Clock::now();
        HostFrame(instance, feed, output, size, n);
        glFinish();
        ++n;
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    // The first frame starts the build for the defaults, the next draws with it for the first time.
    for (int i = 0; i < options.warmUp + 1; ++i)
        frame();
    for (int i = 0; i < options.switchSteadyFrames; ++i)
        result.steadyMs.push_back(frame());
    result.steady = Median(result.steadyMs);
    double before = result.steady;
    for (const SwitchStep& step : SwitchSteps()) {
        SwitchRecord record;
        record.step = &step;
        record.beforeMs = before;
        for (const auto& [name, value] : step.params) {
            const int index = description.Find(name);
            if (index < 0 || !instance.SetParameter(static_cast<uint32_t>(index), value)) {
                std::fprintf(stderr, "fxbench: cannot set \"%s\"\n", name);
                return result;
            }
        }
        for (int i = 0; i < options.switchFrames; ++i)
            record.frameMs.push_back(frame());
        std::vector<double> settled;
        for (int i = 0; i < options.switchSettledFrames; ++i)
            settled.push_back(frame());
        record.settledMs = Median(settled);
        before = record.settledMs;
        result.switches.push_back(std::move(record));
    }
    instance.Destroy();
    result.measured = result.steady > 0.0;
    return result;
}

// The same switches with "FX_HIDE_PARALLEL_COMPILE" set while the instance is made (the module reads it then):
// the module behaves as on a driver without background compile, where no specialised build is ever made.
SwitchResult MeasureSwitchesWithoutBackgroundCompile(const Options& options, const PluginModule& module,
                                                     const PluginDescription& description, const std::string& cache) {
    setenv("FX_HIDE_PARALLEL_COMPILE", "1", 1);
    SwitchResult result = MeasureSwitches(options, module, description,
                                          cache + "; background compile hidden from the module "
                                                  "(FX_HIDE_PARALLEL_COMPILE)");
    unsetenv("FX_HIDE_PARALLEL_COMPILE");
    result.parallelCompile = false;
    return result;
}

// Two instances of the loaded module on one context, "default" at 1920x1080, through plugMain: the first made
// and run to its steady frame, then a second made while the first lives. Each call timed with the GPU finished
// on both sides. Run while nothing of the module has been compiled in this process and the driver's cache is
// empty, so the first instance pays what a host's first instance pays.
InstanceResult MeasureInstances(const Options& options, const PluginModule& module) {
    InstanceResult result;
    const Size size = result.size;
    FrameFeed feed;
    Output output;
    if (!feed.Create(size.width, size.height, Input::Opaque) || !output.Create(size.width, size.height))
        return result;
    HostInstance first(module), second(module);
    int n = 0;
    auto frame = [&](HostInstance& instance) {
        feed.Feed(n);
        return TimedMs([&] { HostFrame(instance, feed, output, size, n++); });
    };
    auto create = [&](HostInstance& instance, InstanceFigures& figures) {
        std::string error;
        bool made = false;
        figures.instantiateMs = TimedMs([&] {
            made = instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error);
        });
        if (!made)
            std::fprintf(stderr, "fxbench: %s\n", error.c_str());
        return made;
    };
    if (!create(first, result.first))
        return result;
    result.first.firstFrameMs = frame(first);
    // The builds of the defaults are made a step a frame (compile, link, first draw): past them, steady.
    for (int i = 0; i < options.warmUp + 4; ++i)
        frame(first);
    for (int i = 0; i < options.switchSteadyFrames; ++i)
        result.steadyMs.push_back(frame(first));
    result.steady = Median(result.steadyMs);
    if (!create(second, result.second))
        return result;
    result.second.firstFrameMs = frame(second);
    second.Destroy();
    first.Destroy();
    result.measured = result.steady > 0.0;
    return result;
}

