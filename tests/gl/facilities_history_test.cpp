// Echo history on real GL: capture timing, slot order handed to the effect, ages, and starting over after a
// pause together with the state memory.
#include <gtest/gtest.h>

#include <deque>

#include "gl/facilities_rig.h"

namespace {

using namespace facilities_rig;

struct Step {
    double time;
    int id;
    std::array<int, 4> echoes;
    std::array<double, 4> ages;
};

void ExpectEchoes(const std::vector<Pixel>& out, const Step& s) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(IdOf(out[kEchoes][k]), s.echoes[k]) << "echoTex" << k << " at t = " << s.time;
        EXPECT_NEAR(out[kEchoes][k], PictureValue(s.echoes[k]), 0.5f / 255.0f) << "echoTex" << k;
        EXPECT_NEAR(out[kEchoAges][k], s.ages[k], 1e-6) << "echoAge[" << k << "] at t = " << s.time;
    }
}

TEST(HistoryFacility, TwoSlotsAtTheDefaultInterval) {
    FacilityConfig config;
    config.historyCount = 2;
    FacilityEffect effect(config);
    FacilityHost host(effect);
    ASSERT_TRUE(host.initialised);

    const double t3 = 0.1000001;
    const Step steps[] = {
        // The first frame fills both slots; echoTex2 and echoTex3 repeat the oldest.
        {0.0, 1, {1, 1, 1, 1}, {0, 0, 0, 0}},
        // 0.1 s after the capture is still short of the float interval 0.1 (0.100000001...): no capture.
        {0.1, 2, {1, 1, 1, 1}, {0.1, 0.1, 0.1, 0.1}},
        {t3, 3, {3, 1, 1, 1}, {0, t3, t3, t3}},
        {0.25, 4, {4, 3, 3, 3}, {0, 0.25 - t3, 0.25 - t3, 0.25 - t3}},
        {0.3, 5, {4, 3, 3, 3}, {0.3 - 0.25, 0.3 - t3, 0.3 - t3, 0.3 - t3}},
        // The ring wraps: slot 0 is overwritten again.
        {0.375, 6, {6, 4, 4, 4}, {0, 0.125, 0.125, 0.125}},
    };
    for (const Step& s : steps) {
        const std::vector<Pixel> out = host.Frame(s.time, s.id);
        ExpectEchoes(out, s);
        EXPECT_EQ(out[kStateInfo][0], 2.0f) << "echoCount";
    }
}

// Captures every 0.125 s: against a ring model that keeps the newest `count` pictures, newest first.
// Two slots have their own test above.
TEST(HistoryFacility, RingOrderForEveryCount) {
    for (int count : {1, 3, 4}) {
        SCOPED_TRACE("count " + std::to_string(count));
        FacilityConfig config;
        config.historyCount = count;
        FacilityEffect effect(config);
        FacilityHost host(effect);
        ASSERT_TRUE(host.initialised);
        std::deque<int> newestFirst;
        for (int id = 1; id <= 7; ++id) {
            if (newestFirst.empty())
                newestFirst.assign(static_cast<size_t>(count), id);
            newestFirst.push_front(id);
            newestFirst.pop_back();
            const std::vector<Pixel> out = host.Frame(0.125 * (id - 1), id);
            for (int k = 0; k < 4; ++k) {
                const int expected = newestFirst[static_cast<size_t>(std::min(k, count - 1))];
                EXPECT_EQ(IdOf(out[kEchoes][k]), expected) << "echoTex" << k << " frame " << id;
                EXPECT_NEAR(out[kEchoAges][k], 0.125 * (id - expected), 1e-6) << "echoAge " << k << " frame " << id;
            }
            EXPECT_EQ(out[kStateInfo][0], static_cast<float>(count)) << "echoCount";
        }
    }
}

TEST(HistoryFacility, DelayParameterSetsTheInterval) {
    struct Case {
        const char* name;
        bool delayParam;
        float delay;
        float historyInterval;
        std::vector<double> times;
        std::vector<int> newest;  // id shown by echoTex0; frame k shows id k + 1
    };
    const Case cases[] = {
        {"Delay 0 captures at most every 0.02 s", true, 0.0f, 0.1f,
         {0.0, 0.01, 0.02, 0.035, 0.04, 0.045, 0.06}, {1, 1, 3, 3, 5, 5, 7}},
        {"Delay 0.25", true, 0.25f, 0.1f, {0.0, 0.125, 0.2, 0.25, 0.375, 0.5}, {1, 1, 1, 4, 4, 6}},
        {"no Delay: the configured interval, not raised", false, 0.0f, 0.01f, {0.0, 0.005, 0.0125, 0.02}, {1, 1, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacilityConfig config;
        config.historyCount = 2;
        config.historyInterval = c.historyInterval;
        config.delayParam = c.delayParam;
        config.delay = c.delay;
        FacilityEffect effect(config);
        FacilityHost host(effect);
        ASSERT_TRUE(host.initialised);
        for (size_t k = 0; k < c.times.size(); ++k) {
            const std::vector<Pixel> out = host.Frame(c.times[k], static_cast<int>(k) + 1);
            EXPECT_EQ(IdOf(out[kEchoes][0]), c.newest[k]) << "t = " << c.times[k];
        }
    }
}

// A pause of more than 1.5 s, or time running backwards, refills every slot; the state memory starts over
// after more than 1 s, so a gap of exactly 1 s keeps it (and makes a single history capture).
TEST(HistoryAndStateFacilities, PauseAndTimeReversalStartOver) {
    FacilityConfig config;
    config.historyCount = 2;
    config.state = true;
    FacilityEffect effect(config);
    FacilityHost host(effect);
    ASSERT_TRUE(host.initialised);

    struct PauseStep {
        Step history;
        float statePasses;
        float stateDt;
    };
    const float reset = 1.0f / 60.0f, slowest = 1.0f / 15.0f;
    const PauseStep steps[] = {
        {{0.0, 1, {1, 1, 1, 1}, {0, 0, 0, 0}}, 1, reset},
        {{0.125, 2, {2, 1, 1, 1}, {0, 0.125, 0.125, 0.125}}, 2, slowest},
        {{0.25, 3, {3, 2, 2, 2}, {0, 0.125, 0.125, 0.125}}, 3, slowest},
        {{2.25, 4, {4, 4, 4, 4}, {0, 0, 0, 0}}, 1, reset},
        {{3.25, 5, {5, 4, 4, 4}, {0, 1, 1, 1}}, 2, slowest},
        {{3.0, 6, {6, 6, 6, 6}, {0, 0, 0, 0}}, 1, reset},
        {{3.01, 7, {6, 6, 6, 6}, {0.01, 0.01, 0.01, 0.01}}, 2, 0.01f},
        {{3.011, 8, {6, 6, 6, 6}, {0.011, 0.011, 0.011, 0.011}}, 3, 1.0f / 240.0f},
    };
    for (const PauseStep& s : steps) {
        const std::vector<Pixel> out = host.Frame(s.history.time, s.history.id);
        ExpectEchoes(out, s.history);
        EXPECT_EQ(out[kStateA][0], s.statePasses) << "t = " << s.history.time;
        EXPECT_FLOAT_EQ(out[kStateInfo][1], s.stateDt) << "t = " << s.history.time;
    }
}

TEST(HistoryAndStateFacilities, NewGLStartsOver) {
    FacilityConfig config;
    config.historyCount = 2;
    config.state = true;
    FacilityEffect effect(config);
    FacilityHost host(effect);
    ASSERT_TRUE(host.initialised);
    host.Frame(0.0, 1);
    host.Frame(0.125, 2);

    effect.DeInitGL();
    ASSERT_EQ(effect.InitGL(host.ViewportRecord()), FF_SUCCESS);
    // Too soon for a capture and no pause: only the new GL lifetime makes this a first frame.
    const std::vector<Pixel> out = host.Frame(0.15, 3);
    ExpectEchoes(out, {0.15, 3, {3, 3, 3, 3}, {0, 0, 0, 0}});
    EXPECT_EQ(out[kStateA][0], 1.0f);
    EXPECT_FLOAT_EQ(out[kStateInfo][1], 1.0f / 60.0f);
}

}  // namespace
