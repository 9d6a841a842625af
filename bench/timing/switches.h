#pragma once
// Show safety: the frames after parameter switches that change which build of the effect program draws, with the
// driver's background compile and with it hidden from the module, and what a first and a second instance on one
// context cost from instantiate through their first frame.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench/timing/bench_options.h"

class PluginModule;
struct PluginDescription;

struct SwitchStep {
    const char* label;
    std::vector<std::pair<const char*, float>> params;
    bool newBuild;   // a combination of switched-off parts the instance has not had before: a build starts
};

struct SwitchRecord {
    const SwitchStep* step = nullptr;
    std::vector<double> frameMs;   // frames 1, 2, ... after the switch, each timed alone
    double beforeMs = 0.0;         // the steady frame of the setting switched from
    double settledMs = 0.0;        // median of the frames after those: the new setting's steady frame
    // A transition frame is a stall when it is dear next to what the host had, before the switch or after it.
    double Reference() const { return std::max(beforeMs, settledMs); }
    double Worst() const { return frameMs.empty() ? 0.0 : *std::max_element(frameMs.begin(), frameMs.end()); }
};

struct SwitchResult {
    bool measured = false;
    Size size{1920, 1080};
    std::string cache;             // how the driver's shader cache was kept from answering for the compiler
    bool parallelCompile = false;
    std::vector<double> steadyMs;  // the instance's steady frames at the defaults, before any switch
    double steady = 0.0;
    std::vector<SwitchRecord> switches;
};

// A fresh instance of the loaded module at 1920x1080 with the "default" profile, driven through plugMain: its
// steady frames, then each switch and the frames after it, timed one by one with the GPU finished on both sides.
// It runs before any cell, so that no build it asks for has been compiled in this process (and the driver's
// cache directory is empty) and every new build pays its compile and its first draw here.
SwitchResult MeasureSwitches(const Options& options, const PluginModule& module, const PluginDescription& description,
                             const std::string& cacheNote);

// The same switches with "FX_HIDE_PARALLEL_COMPILE" set while the instance is made (the module reads it then):
// the module behaves as on a driver without background compile, where no specialised build is ever made.
SwitchResult MeasureSwitchesWithoutBackgroundCompile(const Options& options, const PluginModule& module,
                                                     const PluginDescription& description, const std::string& cache);

struct InstanceFigures {
    double instantiateMs = 0.0;
    double firstFrameMs = 0.0;
    double Total() const { return instantiateMs + firstFrameMs; }
};

struct InstanceResult {
    bool measured = false;
    Size size{1920, 1080};
    InstanceFigures first, second;
    std::vector<double> steadyMs;   // the first instance's steady frames, alone
    double steady = 0.0;
};

// Two instances of the loaded module on one context, "default" at 1920x1080, through plugMain: the first made
// and run to its steady frame, then a second made while the first lives. Each call timed with the GPU finished
// on both sides. Run while nothing of the module has been compiled in this process and the driver's cache is
// empty, so the first instance pays what a host's first instance pays.
InstanceResult MeasureInstances(const Options& options, const PluginModule& module);

struct ShowSafeResults {
    InstanceResult instances;
    SwitchResult hiddenSwitches;
};
