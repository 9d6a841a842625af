/*
 * Times small clears on the real driver with PerfStats and PassTimers, then checks that the
 * printed line has its shape, that no query result is read before the GPU has it, and that Release
 * deletes the queries. ResultReadSpy counts reads and early reads in static counters, so each test
 * zeroes them first and keeps a spy alive while its timers run. A fake clock decides when the perf
 * line is due, while the pass times go to a temporary file that is read back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/pass_timers.h"
#include "diagnostics/perf_stats.h"
#include "gl/diagnostics_result_read_spy.h"
#include "support/gl_test_env.h"
#include "support/line_shape.h"
#include "unit/diagnostics_fake_system.h"

namespace {

// Some GPU work to time: clears of a small target.
class ClearTarget {
public:
    ClearTarget() {
        texture = MakeTextureRGBA8(64, 36, {});
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~ClearTarget() {
        glDeleteFramebuffers(1, &fbo);
        DeleteTexture(texture);
    }
    void Work(float shade) const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glClearColor(shade, 0.5f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

private:
    GLuint texture = 0;
    GLuint fbo = 0;
};

TEST(PerfGL, TimestampRingOnTheRealDriver) {
    TestGL();
    TakeGLErrors();
    FakeSystem system;
    system.environment["FX_PERF"] = "1";
    system.documents = system.scratch + "/docs";
    const std::string folder = system.MakeFolder("docs/OrvFX");
    ClearTarget target;
    // The counters are static and keep what an earlier test counted, so they start again from
    // zero.
    ResultReadSpy::reads = ResultReadSpy::waits = 0;
    ResultReadSpy spy;
    PerfStats perf;

    EXPECT_FALSE(perf.queriesMade) << "no GL object before the first frame";
    // Frames start at 0 to 5 s and end a quarter of a second later. The end at 4.25 s is too early
    // for the five-second line and the one at 5.25 s is late enough, so exactly one line is
    // expected.
    for (int t = 0; t <= 5; ++t) {
        system.now = t;
        perf.FrameBegin();
        ASSERT_TRUE(perf.queriesMade);
        target.Work(0.1f * static_cast<float>(t));
        system.now = t + 0.25;
        perf.FrameEnd(64, 36, 1.0f);
        // Frames in flight until the last window's frame, which must find finished stamps to read.
        if (t == 4)
            glFinish();
    }
    // Copied before Release so that the last check can still ask the driver about the old names.
    std::vector<GLuint> ids(std::begin(perf.ids), std::end(perf.ids));
    for (GLuint id : ids)
        EXPECT_EQ(glIsQuery(id), GL_TRUE) << "every ring slot has stamped by now";

    const std::vector<std::string> lines = FakeSystem::Lines(folder + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    // "  gpu <mean> ms (max <max>)", the spaces before the figures padding them to a width.
    const size_t at = lines[0].find("  gpu ");
    ASSERT_NE(at, std::string::npos) << lines[0];
    // The marker is six characters long; skipping five leaves its last space with the padding that
    // TakeSpaces consumes.
    std::string_view gpu = std::string_view(lines[0]).substr(at + 5);
    double mean = 0.0, max = 0.0;
    ASSERT_TRUE(TakeSpaces(&gpu) && TakeDecimal(&gpu, 2, true, &mean) && TakeLiteral(&gpu, " ms (max") &&
                TakeSpaces(&gpu) && TakeDecimal(&gpu, 2, false, &max) && TakeLiteral(&gpu, ")"))
        << lines[0];
    EXPECT_GE(mean, 0.0) << "finished frames give GPU samples: " << lines[0];
    EXPECT_GE(max, mean);
    // Without at least one read, zero waits would prove nothing.
    EXPECT_GT(ResultReadSpy::reads, 0);
    EXPECT_EQ(ResultReadSpy::waits, 0) << "a timestamp was read before the GPU had it";

    perf.Release();
    EXPECT_FALSE(perf.queriesMade);
    for (GLuint id : ids)
        EXPECT_EQ(glIsQuery(id), GL_FALSE);
    EXPECT_EQ(TakeGLErrors(), "");
}

TEST(PassTimesGL, EverySlotMeasuredOnTheRealDriver) {
    TestGL();
    TakeGLErrors();
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    SetPassTimesOutput(output);
    ResetPassTimersForTest(true);
    ClearTarget target;
    ResultReadSpy::reads = ResultReadSpy::waits = 0;
    ResultReadSpy spy;
    PassTimers timers;
    timers.Create();

    // No glFinish in this loop: results have to be picked up while later frames are being issued.
    // Each Begin follows the previous slot's work directly, and Report closes the last slot.
    for (int frame = 0; frame < 30; ++frame) {
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            timers.Begin(slot);
            target.Work(0.1f * static_cast<float>(slot));
        }
        timers.Report();
    }
    // C requires a reposition between writing and reading the same stream; this one also goes back
    // to the first line.
    std::rewind(output);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), output), nullptr);
    // "passes ms: stab 0.123 fields 0.456 ... debris 0.789", the groups in this order, then the line's end.
    std::string_view rest = line;
    bool shaped = TakeLiteral(&rest, "passes ms:");
    for (const char* group : {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"})
        shaped = shaped && TakeLiteral(&rest, " ") && TakeLiteral(&rest, group) && TakeLiteral(&rest, " ") &&
                 TakeDecimal(&rest, 3, false);
    EXPECT_TRUE(shaped && rest == "\n") << line;
    const std::vector<GLuint> ids(&timers.ids[0][0], &timers.ids[0][0] + kPassSlotCount * PassTimers::kFramesInFlight);
    for (GLuint id : ids)
        EXPECT_EQ(glIsQuery(id), GL_TRUE);

    // Once the GPU is done every frame still in flight is taken, and none was read before it was done.
    glFinish();
    timers.Collect();
    for (int frame = 0; frame < PassTimers::kFramesInFlight; ++frame)
        EXPECT_FALSE(timers.pending[frame]) << "ring frame " << frame;
    EXPECT_GT(ResultReadSpy::reads, 0);
    EXPECT_EQ(ResultReadSpy::waits, 0) << "a pass time was read before the GPU had it";

    timers.Release();
    for (GLuint id : ids)
        EXPECT_EQ(glIsQuery(id), GL_FALSE);
    EXPECT_EQ(TakeGLErrors(), "");
    ResetPassTimersForTest(false);
    // Detached before the file is closed, so no later report can write to a closed stream.
    SetPassTimesOutput(nullptr);
    std::fclose(output);
}

}  // namespace
