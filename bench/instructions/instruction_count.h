#pragma once
// The arithmetic of fxbench --instructions, apart from the processes that produce its figures: a frame's
// instructions from two whole-process counts, and a frame's over a copy's.
#include <cstdint>
#include <optional>
#include <string>

// The total callgrind reports at exit in its log ("==pid== Collected : N"), or nothing when the log has none
// (the run failed or was stopped before it ended).
std::optional<uint64_t> CollectedInstructions(const std::string& log);

// Two runs that differ only in how many frames they draw: what one more frame costs. Everything the process
// does once (start-up, compiles, warm-up frames, teardown) is in both counts and drops out. Nothing when the
// counts do not say so (fewer frames in the second run, or a second count not above the first).
struct FrameRuns {
    int framesA = 0;
    uint64_t instructionsA = 0;
    int framesB = 0;
    uint64_t instructionsB = 0;
};
std::optional<double> InstructionsPerFrame(const FrameRuns& runs);

// A frame's instructions in copies of the same size; 0 when the copy's count is missing.
double CopiesOf(double frameInstructions, double copyInstructions);

// "N1,N2" with 0 <= N1 < N2.
bool ParseFramePair(const std::string& text, int* first, int* second);
