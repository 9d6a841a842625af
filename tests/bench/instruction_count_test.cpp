// fxbench --instructions: reading callgrind's total from its log, and a frame's count from two runs.
#include <gtest/gtest.h>

#include <string>

#include "bench/instructions/instruction_count.h"

namespace {

// The end of a real log of a run under "valgrind --tool=callgrind --log-file=...": the grouped "I refs" figure
// below the total is the same number, written for people.
const char* kLog = "==5741== Callgrind, a call-graph generating cache profiler\n"
                   "==5741== Command: fxbench --count-frames 0 --input-frames 11 --sizes 64x36 --profiles keep\n"
                   "==5741== brk segment overflow in thread #1: can't grow to 0x48b1000\n"
                   "==5741== \n"
                   "==5741== Events    : Ir\n"
                   "==5741== Collected : 12801550790\n"
                   "==5741== \n"
                   "==5741== I   refs:      12,801,550,790\n";

TEST(InstructionCount, TheTotalComesFromTheLogsCollectedLine) {
    const std::optional<uint64_t> total = CollectedInstructions(kLog);
    ASSERT_TRUE(total.has_value());
    EXPECT_EQ(*total, 12801550790ull);   // above 2^32: a 32-bit parse would wrap
}

TEST(InstructionCount, ARunThatDidNotEndHasNoTotal) {
    // Stopped by the timeout, or failed before callgrind wrote its summary.
    const std::string cut = std::string(kLog).substr(0, std::string(kLog).find("==5741== Collected"));
    EXPECT_FALSE(CollectedInstructions(cut).has_value());
    EXPECT_FALSE(CollectedInstructions("").has_value());
    EXPECT_FALSE(CollectedInstructions("==1== Collected : \n").has_value());
}

TEST(InstructionCount, AFrameIsTheDifferenceOfTwoRunsOverTheirFrames) {
    struct Case {
        const char* what;
        FrameRuns runs;
        std::optional<double> perFrame;
    };
    const Case cases[] = {
        // Runs of 2 and 5 counted frames of "keep" at 64x36, beside the log above (0 frames).
        {"three frames apart", {2, 13784273398ull, 5, 15258367407ull}, (15258367407.0 - 13784273398.0) / 3.0},
        {"one frame apart", {0, 1000, 1, 1800}, 800.0},
        // The fixed start of both runs is large next to a frame: the difference must not lose it in a double.
        {"small frame over a large start", {2, 20000000000001ull, 3, 20000000000004ull}, 3.0},
        {"the second run draws no more frames", {6, 1000, 6, 2000}, std::nullopt},
        {"the second run counted no more", {2, 2000, 6, 2000}, std::nullopt},
        {"the runs given the wrong way round", {6, 3000, 2, 2000}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> got = InstructionsPerFrame(c.runs);
        ASSERT_EQ(got.has_value(), c.perFrame.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.perFrame);
        }
    }
}

TEST(InstructionCount, CopiesAreTheFrameOverTheCopy) {
    EXPECT_DOUBLE_EQ(CopiesOf(916e6, 76e6), 916.0 / 76.0);
    EXPECT_DOUBLE_EQ(CopiesOf(916e6, 0.0), 0.0);   // no copy measured: no ratio, not infinity
}

TEST(InstructionCount, FramePairs) {
    struct Case {
        const char* text;
        bool ok;
        int first, second;
    };
    const Case cases[] = {
        {"2,6", true, 2, 6}, {"0,1", true, 0, 1}, {"6,2", false, 0, 0}, {"3,3", false, 0, 0},
        {"-1,4", false, 0, 0}, {"2", false, 0, 0}, {"2,6x", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int first = -7, second = -7;
        EXPECT_EQ(ParseFramePair(c.text, &first, &second), c.ok);
        if (c.ok) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(second, c.second);
        }
    }
}

}  // namespace
