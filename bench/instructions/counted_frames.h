#pragma once
// The process fxbench --instructions runs under callgrind: a fixed start, then a given number of frames of a
// profile or of the copy, and nothing else. Two such runs that differ only in their number of frames give a
// frame's instructions.
//
// Collection toggled around the frame call (--callgrind-frames) cannot count a whole frame: with
// LP_NUM_THREADS=0 llvmpipe rasterises a pass when a later one binds another framebuffer, inside the call, but the
// last pass only at the glFinish after it. Counted whole-process with those toggles, "keep" at 64x36 came to 1.7 M a
// frame; counted this way, 491 M.
#include <string>

#include "bench/profiles/profiles.h"

class PluginModule;
struct PluginDescription;

// What the copy is called where a profile's name goes.
constexpr const char* kCopyName = "copy";

struct CountedRun {
    Size size{1920, 1080};
    std::string what;      // a profile's name, or kCopyName
    int frames = 0;        // counted after the warm-up
    int inputFrames = 0;   // input pictures made before the first frame, the same in both runs of a pair
    int warmUp = 3;
};

// Needs the GL context current; module and description only for a profile. 0 on success.
int RunCountedFrames(const CountedRun& run, const PluginModule* module, const PluginDescription* description);
