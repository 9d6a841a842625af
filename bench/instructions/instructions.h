#pragma once
// fxbench --instructions: a frame's instructions for each profile and for the copy at one size, counted by
// callgrind over the whole process (llvmpipe's generated code included), and their ratio. Unlike a time, an
// instruction count does not move with the machine's load, so two builds measured on a busy machine compare.
#include <string>
#include <vector>

#include "bench/profiles/profiles.h"

struct InstructionPlan {
    std::string self;      // this program, which the runs start under valgrind
    std::string module;
    std::string out;       // the table goes to <out>/instructions.txt, the runs' logs to <out>/instructions/
    Size size{1920, 1080};
    std::vector<std::string> profiles;   // all when empty
    // The two runs of a pair draw this many frames after the same warm-up.
    int framesA = 2;
    int framesB = 6;
    int warmUp = 3;
    int jobs = 4;               // runs at once
    // A run still going after this is stopped, and its row says so. A 1920x1080 "keyed" run of 9 frames took
    // more than 1800 s on a machine loaded three times over.
    int timeoutSeconds = 3600;
};

// Prints the table and writes it; 0 when every row was measured.
int MeasureInstructions(const InstructionPlan& plan);
