#pragma once
// What one run of fxbench measures and for how long: the plan its command line makes.
#include <string>
#include <vector>

#include "bench/profiles/profiles.h"

struct Options {
    bool quick = false;
    std::string gl;       // the context's vendor, renderer and version, heading the table
    std::string module;   // the built module unless --module names another
    std::string out = "out/bench";
    std::vector<Size> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}, {7680, 4320}};
    bool sizesGiven = false;   // --instructions measures one size: the first given, else 1920x1080
    std::vector<std::string> profiles;
    int callgrindFrames = 0;
    // --instructions: the frame counts of its pairs of runs ("N1,N2"; the default when empty), how many run at
    // once, and how long one may take.
    bool instructions = false;
    std::string instructionFrames;
    int jobs = 4;
    int timeoutSeconds = 3600;
    // The run --instructions starts under valgrind: frames counted after the warm-up, inputs made before them.
    int countFrames = -1;
    int inputFrames = 0;
    bool physicsForms = false;
    bool memoryOnly = false;   // only the GPU memory table
    double minSeconds = 2.0;
    int minFrames = 3;
    int maxFrames = 40;
    // The specialised builds for a profile's parameters take a frame for each step (compile, link, first draw,
    // where llvmpipe generates their code and allocates on the heap): steady frames come after those.
    int warmUp = 3;
    // The in-process run for the pass groups: its own warm-up, at least these frames and then until the effect
    // build for the profile's parameters has drawn once (its first draw is where llvmpipe generates its code).
    int groupWarmUp = 3;   // the debris render's build, made beside the effect's, draws on its third frame
    int groupFrames = 2;
    // The program switch measurement: steady frames of the fresh instance, frames timed one by one after each
    // switch, and frames after those for the setting's own steady cost.
    bool switches = true;
    int switchSteadyFrames = 7;
    int switchFrames = 6;
    int switchSettledFrames = 5;
};

