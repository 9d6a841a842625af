#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "diagnostics/pass_timers.h"
#include "diagnostics/platform.h"
#include "unit/diagnostics_fake_queries.h"

namespace {

std::map<std::string, std::string>* gEnvironment = nullptr;

const char* FakeGetenv(const char* name) {
    const auto it = gEnvironment->find(name);
    return it == gEnvironment->end() ? nullptr : it->second.c_str();
}

TEST(PassTimes, AnyValueOfTheVariableEnables) {
    const struct {
        const char* value;   // null: not defined
        bool enabled;
    } cases[] = {{nullptr, false}, {"", true}, {"0", true}, {"1", true}, {"off", true}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment;
        if (c.value)
            environment["FX_PASS_TIMES"] = c.value;
        gEnvironment = &environment;
        PerfSeams seams{&SystemMonotonicSeconds, &FakeGetenv, &SystemDocumentsFolder};
        SetPerfSeamsForTest(&seams);
        EXPECT_EQ(PassTimesRequested(), c.enabled) << (c.value ? c.value : "(undefined)");
        SetPerfSeamsForTest(nullptr);
    }
}

// One frame of the driver: each slot that runs is begun in order, then the report.
class PassTimesReport : public ::testing::Test {
protected:
    void SetUp() override {
        output = std::tmpfile();
        ASSERT_NE(output, nullptr);
        SetPassTimesOutput(output);
    }
    void TearDown() override {
        SetPassTimesOutput(nullptr);
        ResetPassTimersForTest(false);
        std::fclose(output);
    }

    void Frame(bool blitRuns) {
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            if (slot != kPassBlit || blitRuns)
                BeginPassTimer(slot);
        }
        ReportPassTimes();
    }

    // Slot s measures base × (s + 1) milliseconds.
    void MeasureEachSlot(GLuint64 baseNs) {
        for (int slot = 0; slot < kPassSlotCount; ++slot)
            driver.elapsedNs[ThePassTimers().ids[slot]] = baseNs * static_cast<GLuint64>(slot + 1);
    }

    std::string Printed() {
        std::fflush(output);
        std::rewind(output);
        std::string text;
        for (int c; (c = std::fgetc(output)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

    FakeQueryDriver driver;
    std::FILE* output = nullptr;
};

TEST_F(PassTimesReport, AveragesOverThirtyCallsInSlotOrder) {
    ResetPassTimersForTest(true);
    BeginPassTimer(kPassStab);   // makes the queries, so their names can be given results
    MeasureEachSlot(1000000);
    ReportPassTimes();           // frame 1: only stab ran, 1 ms

    // Frames 2..30: every slot, the blit on even frames only (15 of them). Every average is over 30 calls,
    // whether or not the slot ran.
    for (int frame = 2; frame <= 30; ++frame) {
        EXPECT_EQ(Printed(), "") << "before call 30, at call " << frame;
        Frame(frame % 2 == 0);
    }
    EXPECT_EQ(Printed(),
              "passes ms: stab 1.000 fields 1.933 hist 2.900 pre 3.867 state 4.833 main 5.800 blit 3.500 "
              "debris 7.733\n");

    // The sums restart after a line: the next window shows only its own frames.
    MeasureEachSlot(3000);
    for (int frame = 1; frame <= 30; ++frame)
        Frame(true);
    EXPECT_EQ(Printed(),
              "passes ms: stab 1.000 fields 1.933 hist 2.900 pre 3.867 state 4.833 main 5.800 blit 3.500 "
              "debris 7.733\n"
              "passes ms: stab 0.003 fields 0.006 hist 0.009 pre 0.012 state 0.015 main 0.018 blit 0.021 "
              "debris 0.024\n");

    EXPECT_EQ(driver.faults, std::vector<std::string>{}) << "timer queries nested or ended twice";
    EXPECT_EQ(driver.live.size(), 8u) << "the eight queries are made once and kept";
    EXPECT_EQ(ThePassTimers().active, -1);
    EXPECT_EQ(ThePassTimers().frames, 60);
}

TEST_F(PassTimesReport, DisabledDoesNoGLWorkAndPrintsNothing) {
    ResetPassTimersForTest(false);
    // Defined only after load: too late, the switch was read once.
    std::map<std::string, std::string> environment{{"FX_PASS_TIMES", "1"}};
    gEnvironment = &environment;
    PerfSeams seams{&SystemMonotonicSeconds, &FakeGetenv, &SystemDocumentsFolder};
    SetPerfSeamsForTest(&seams);
    for (int frame = 0; frame < 60; ++frame)
        Frame(true);
    EXPECT_EQ(Printed(), "");
    EXPECT_TRUE(driver.live.empty());
    EXPECT_EQ(ThePassTimers().frames, 0);
    EXPECT_FALSE(ThePassTimers().generated);
    SetPerfSeamsForTest(nullptr);
}

}  // namespace
