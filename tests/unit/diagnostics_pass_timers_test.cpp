#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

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

    static void Frame(PassTimers& timers, bool blitRuns = true) {
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            if (slot != kPassBlit || blitRuns)
                timers.Begin(slot);
        }
        timers.Report();
    }

    // Slot s measures base × (s + 1) milliseconds, in whichever frame of the ring it runs.
    void MeasureEachSlot(const PassTimers& timers, GLuint64 baseNs) {
        for (int frame = 0; frame < PassTimers::kFramesInFlight; ++frame)
            for (int slot = 0; slot < kPassSlotCount; ++slot)
                driver.elapsedNs[timers.ids[frame][slot]] = baseNs * static_cast<GLuint64>(slot + 1);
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

constexpr size_t kQueriesPerInstance = kPassSlotCount * PassTimers::kFramesInFlight;

TEST_F(PassTimesReport, AveragesOverThirtyCallsInSlotOrder) {
    ResetPassTimersForTest(true);
    PassTimers timers;
    timers.Create();   // makes the queries, so their names can be given results
    const std::set<GLuint> made = driver.live;
    MeasureEachSlot(timers, 1000000);
    timers.Begin(kPassStab);
    timers.Report();   // frame 1: only stab ran, 1 ms

    // Frames 2..30: every slot, the blit on even frames only (15 of them). Every average is over 30 calls,
    // whether or not the slot ran.
    for (int frame = 2; frame <= 30; ++frame) {
        EXPECT_EQ(Printed(), "") << "before call 30, at call " << frame;
        Frame(timers, frame % 2 == 0);
    }
    EXPECT_EQ(Printed(),
              "passes ms: stab 1.000 fields 1.933 hist 2.900 pre 3.867 state 4.833 main 5.800 blit 3.500 "
              "debris 7.733\n");

    // The sums restart after a line: the next window shows only its own frames.
    MeasureEachSlot(timers, 3000);
    for (int frame = 1; frame <= 30; ++frame)
        Frame(timers);
    EXPECT_EQ(Printed(),
              "passes ms: stab 1.000 fields 1.933 hist 2.900 pre 3.867 state 4.833 main 5.800 blit 3.500 "
              "debris 7.733\n"
              "passes ms: stab 0.003 fields 0.006 hist 0.009 pre 0.012 state 0.015 main 0.018 blit 0.021 "
              "debris 0.024\n");

    EXPECT_EQ(driver.faults, std::vector<std::string>{}) << "timer queries nested or ended twice";
    EXPECT_EQ(driver.live.size(), kQueriesPerInstance);
    EXPECT_EQ(driver.live, made) << "the queries are made once, at Create, and kept";
    EXPECT_EQ(timers.active, -1);
    EXPECT_EQ(ThePassTimesWindow().calls, 60);
    timers.Release();
    EXPECT_TRUE(driver.live.empty());
}

TEST_F(PassTimesReport, DisabledDoesNoGLWorkAndPrintsNothing) {
    ResetPassTimersForTest(false);
    // Defined only after load: too late, the switch was read once.
    std::map<std::string, std::string> environment{{"FX_PASS_TIMES", "1"}};
    gEnvironment = &environment;
    PerfSeams seams{&SystemMonotonicSeconds, &FakeGetenv, &SystemDocumentsFolder};
    SetPerfSeamsForTest(&seams);
    PassTimers timers;
    timers.Create();
    for (int frame = 0; frame < 60; ++frame)
        Frame(timers);
    timers.Release();
    EXPECT_EQ(Printed(), "");
    EXPECT_TRUE(driver.live.empty());
    EXPECT_EQ(driver.resultReads, 0);
    EXPECT_EQ(ThePassTimesWindow().calls, 0);
    EXPECT_FALSE(timers.made);
    SetPerfSeamsForTest(nullptr);
}

// The GPU runs behind the CPU: results are taken only once available, a frame counts in the line when its
// results arrive, and a call that finds every ring frame still in flight goes untimed rather than waiting.
// Every slot measures the same in every frame, so a figure below it would mean a frame counted as zero.
TEST_F(PassTimesReport, ResultsAreTakenOnlyOnceTheGpuHasThem) {
    ResetPassTimersForTest(true);
    PassTimers timers;
    timers.Create();
    MeasureEachSlot(timers, 1000000);
    const PassTimesWindow& window = ThePassTimesWindow();

    driver.holdResults = true;
    for (int call = 1; call <= PassTimers::kFramesInFlight + 1; ++call) {
        Frame(timers);
        EXPECT_EQ(driver.resultReads, 0) << "a result read at call " << call << " would have waited";
        EXPECT_EQ(window.measuredFrames, 0);
    }
    // The fifth call found its ring frame still busy: it timed nothing, so nothing of it is in flight.
    EXPECT_EQ(timers.ring, 0);
    for (int frame = 0; frame < PassTimers::kFramesInFlight; ++frame)
        EXPECT_TRUE(timers.pending[frame]) << frame;

    driver.FinishAll();
    driver.holdResults = false;
    Frame(timers);   // call 6: the four held frames and its own
    EXPECT_EQ(window.measuredFrames, PassTimers::kFramesInFlight + 1);
    EXPECT_EQ(driver.resultReads, (PassTimers::kFramesInFlight + 1) * kPassSlotCount);
    for (int call = 7; call <= 30; ++call)
        Frame(timers);
    EXPECT_EQ(Printed(),
              "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 "
              "debris 8.000\n");
    EXPECT_EQ(driver.faults, std::vector<std::string>{});
    timers.Release();
    EXPECT_TRUE(driver.live.empty());
}

// A frame that throws between its passes ends its running timer as it unwinds (the host's context holds no
// active query), counts no call, and the frames after it are timed as usual.
TEST_F(PassTimesReport, AFrameThatThrowsEndsItsTimerOnUnwind) {
    ResetPassTimersForTest(true);
    PassTimers timers;
    timers.Create();
    MeasureEachSlot(timers, 1000000);
    try {
        PassTimersFrame frame(timers);
        timers.Begin(kPassStab);
        timers.Begin(kPassFields);
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(timers.active, -1);
    EXPECT_FALSE(timers.frameOpen);
    EXPECT_EQ(ThePassTimesWindow().calls, 0);

    for (int call = 1; call <= 30; ++call) {
        PassTimersFrame frame(timers);
        Frame(timers);
    }
    EXPECT_EQ(Printed(),
              "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 "
              "debris 8.000\n");
    EXPECT_EQ(driver.faults, std::vector<std::string>{});
    timers.Release();
    EXPECT_TRUE(driver.live.empty());
}

// A host that times its own work around some of its calls: those calls begin and end no query of the timers (the
// host's keeps running, to be ended by the host), take no time into the line, and the first line after them says
// so; later lines do not repeat it.
TEST_F(PassTimesReport, CallsMadeWhileTheHostTimesAreNotTimed) {
    ResetPassTimersForTest(true);
    PassTimers timers;
    timers.Create();
    MeasureEachSlot(timers, 1000000);
    GLuint host = 0;
    glGenQueries(1, &host);
    driver.elapsedNs[host] = 50000000;
    for (int call = 1; call <= 60; ++call) {
        const bool hostTiming = call % 10 == 4;
        if (hostTiming)
            glBeginQuery(GL_TIME_ELAPSED, host);
        Frame(timers);
        if (hostTiming) {
            EXPECT_EQ(driver.Running(), host) << "call " << call;
            glEndQuery(GL_TIME_ELAPSED);
        }
    }
    // The untimed calls weigh nothing: the averages are those of the frames measured.
    EXPECT_EQ(Printed(),
              "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 "
              "debris 8.000  (the host was timing with its own GL_TIME_ELAPSED query: its frames are not in these "
              "figures)\n"
              "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 "
              "debris 8.000\n");
    EXPECT_EQ(ThePassTimesWindow().calls, 60);
    EXPECT_EQ(driver.faults, std::vector<std::string>{}) << "a query begun inside the host's or its query ended";
    glDeleteQueries(1, &host);
    timers.Release();
    EXPECT_TRUE(driver.live.empty());
}

// Two instances, each with its own names, feed one line every 30 render calls of the process; releasing one
// deletes only its own queries.
TEST_F(PassTimesReport, TwoInstancesShareTheLineNotTheQueries) {
    ResetPassTimersForTest(true);
    PassTimers first;
    PassTimers second;
    first.Create();
    second.Create();
    std::set<GLuint> firstNames(&first.ids[0][0], &first.ids[0][0] + kQueriesPerInstance);
    std::set<GLuint> secondNames(&second.ids[0][0], &second.ids[0][0] + kQueriesPerInstance);
    EXPECT_EQ(firstNames.size(), kQueriesPerInstance);
    EXPECT_EQ(secondNames.size(), kQueriesPerInstance);
    for (GLuint name : firstNames)
        EXPECT_EQ(secondNames.count(name), 0u) << "name " << name << " is both instances'";
    MeasureEachSlot(first, 1000000);
    MeasureEachSlot(second, 3000000);

    for (int call = 1; call <= 30; ++call) {
        EXPECT_EQ(Printed(), "") << "before call 30, at call " << call;
        Frame(call % 2 == 1 ? first : second);
    }
    const std::string mixed =
        "passes ms: stab 2.000 fields 4.000 hist 6.000 pre 8.000 state 10.000 main 12.000 blit 14.000 "
        "debris 16.000\n";
    EXPECT_EQ(Printed(), mixed);

    first.Release();
    EXPECT_EQ(driver.live, secondNames);
    for (int call = 31; call <= 60; ++call) {
        EXPECT_EQ(Printed(), mixed) << "before call 60, at call " << call;
        Frame(second);
    }
    EXPECT_EQ(Printed(), mixed +
                             "passes ms: stab 3.000 fields 6.000 hist 9.000 pre 12.000 state 15.000 main 18.000 "
                             "blit 21.000 debris 24.000\n");
    second.Release();
    EXPECT_TRUE(driver.live.empty());
    EXPECT_EQ(driver.faults, std::vector<std::string>{});
}

}  // namespace
