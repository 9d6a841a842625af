#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/pass_timers.h"
#include "support/gl_state.h"
#include "support/other_context.h"
#include "support/tintward_probe.h"
#include "unit/diagnostics_fake_system.h"

namespace {

constexpr int kQueriesPerInstance = kPassSlotCount * PassTimers::kFramesInFlight;

// Both diagnostics switched on around one real Tintward frame (a frame of the whole pipeline is expensive on
// llvmpipe): what the frame driver hands them shows in their state and in the log line.
TEST(PerfGL, FrameDriverFeedsBothDiagnostics) {
    FakeSystem system;
    system.environment["FX_PERF"] = "1";
    system.documents = system.scratch + "/docs";
    const std::string folder = system.MakeFolder("docs/OrvFX");
    system.step = 5.0;   // the frame's end is read 5 s after its start: the first line is due
    ResetPassTimersForTest(true);
    {
        ProbeHost host(64, 36, 64, 36);
        host.plugin.Set("Render_Scale", 3.0f);   // "50%"
        TakeGLErrors();
        ASSERT_EQ(host.Frame(0.0), FF_SUCCESS);
        EXPECT_EQ(TakeGLErrors(), "");

        PassTimers& timers = host.plugin.passTimers;
        EXPECT_EQ(ThePassTimesWindow().calls, 1);
        EXPECT_EQ(timers.active, -1) << "the report ends the last group's timer";
        // The frame's results are taken once the GPU has them; here it is made to have them.
        glFinish();
        timers.Collect();
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            EXPECT_EQ(glIsQuery(timers.ids[0][slot]), GL_TRUE) << "slot " << slot << " never began";
            EXPECT_FALSE(timers.issued[0][slot]) << "slot " << slot << " not collected";
        }
        EXPECT_EQ(ThePassTimesWindow().measuredFrames, 1);
    }
    ResetPassTimersForTest(false);

    // The host viewport, the chosen scale and the plugin's name.
    const std::vector<std::string> lines = FakeSystem::Lines(folder + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("  Orvi Tintward        64x36    scale  50%    "), std::string::npos) << lines[0];
}

// A wide viewport keeps the analysis field small: the frames stay quick on llvmpipe.
constexpr int kWidth = 128, kHeight = 8;

std::vector<GLuint> QueryNames(const TintwardProbe& plugin) {
    const GLuint* first = &plugin.passTimers.ids[0][0];
    return std::vector<GLuint>(first, first + kQueriesPerInstance);
}

// Counts the query names generated while it lives.
class GeneratedQueries {
public:
    GeneratedQueries() {
        count = 0;
        real = glGenQueries;
        glGenQueries = &Gen;
    }
    ~GeneratedQueries() { glGenQueries = real; }
    GeneratedQueries(const GeneratedQueries&) = delete;
    GeneratedQueries& operator=(const GeneratedQueries&) = delete;

    static inline int count = 0;

private:
    static inline PFNGLGENQUERIESPROC real = nullptr;
    static void GLAPIENTRY Gen(GLsizei n, GLuint* ids) {
        count += n;
        real(n, ids);
    }
};

// Two instances in one context: each makes its own queries at Init, no frame makes any, and each one's Clean
// deletes its own and no other's. With the switch off no query exists at any point.
TEST(PassTimesGL, EachInstanceOwnsItsQueries) {
    const struct {
        bool enabled;
        int perInstance;
    } cases[] = {{false, 0}, {true, kQueriesPerInstance}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enabled ? "FX_PASS_TIMES defined" : "FX_PASS_TIMES not defined");
        TestGL();
        TakeGLErrors();
        ResetPassTimersForTest(c.enabled);
        const GLObjectCensus before = GLObjectCensus::Take();
        GeneratedQueries generated;

        auto first = std::make_unique<ProbeHost>(kWidth, kHeight, kWidth, kHeight);
        auto second = std::make_unique<ProbeHost>(kWidth, kHeight, kWidth, kHeight);
        EXPECT_EQ(GeneratedQueries::count, 2 * c.perInstance) << "made at Init";
        const std::vector<GLuint> firstNames = QueryNames(first->plugin);
        const std::vector<GLuint> secondNames = QueryNames(second->plugin);
        std::set<GLuint> distinct(firstNames.begin(), firstNames.end());
        distinct.insert(secondNames.begin(), secondNames.end());
        if (c.enabled)
            EXPECT_EQ(distinct.size(), static_cast<size_t>(2 * kQueriesPerInstance)) << "a name shared or repeated";
        else
            EXPECT_EQ(distinct, std::set<GLuint>{0u});

        // Enough frames for each instance to have run every frame of its ring.
        for (int n = 0; n < PassTimers::kFramesInFlight; ++n) {
            ASSERT_EQ(first->Frame(n / 60.0), FF_SUCCESS);
            ASSERT_EQ(second->Frame(n / 60.0), FF_SUCCESS);
        }
        EXPECT_EQ(GeneratedQueries::count, 2 * c.perInstance) << "a frame made queries";
        EXPECT_EQ(GLObjectCensus::Take().queries, before.queries + 2 * c.perInstance);

        first.reset();
        EXPECT_EQ(GLObjectCensus::Take().queries, before.queries + c.perInstance);
        for (int i = 0; c.enabled && i < kQueriesPerInstance; ++i) {
            EXPECT_EQ(glIsQuery(firstNames[i]), GL_FALSE) << "released instance's query " << firstNames[i];
            EXPECT_EQ(glIsQuery(secondNames[i]), GL_TRUE) << "living instance's query " << secondNames[i];
        }
        second.reset();
        EXPECT_EQ(GLObjectCensus::Take(), before) << GLObjectCensus::Take().ToString() << " after, "
                                                  << before.ToString() << " before";
        EXPECT_EQ(TakeGLErrors(), "");
        ResetPassTimersForTest(false);
    }
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A host that times its own work with a GL_TIME_ELAPSED query, running across the call to the frame, in 6 of
// 60 frames. Those queries do not nest: the frame must leave the host's query running and take no GPU times of
// its own, and the host's glEndQuery then ends its own query with a result. The perf log's CPU times go on, and
// the pass-times line says once, in the first line after such a frame, that the host was timing.
TEST(PassTimesGL, AHostsOwnTimerQueryKeepsRunningThroughTheFrame) {
    TestGL();
    TakeGLErrors();
    FakeSystem system;
    system.environment["FX_PERF"] = "1";
    system.documents = system.scratch + "/docs";
    const std::string folder = system.MakeFolder("docs/OrvFX");
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    SetPassTimesOutput(output);
    ResetPassTimersForTest(true);
    GLuint hostQuery = 0;
    glGenQueries(1, &hostQuery);
    int glErrors = 0, hostTimedFrames = 0, cpuFramesTimed = 0;
    // The host's viewport over its target, as the probe host sets it for the frame.
    glViewport(0, 0, kWidth, kHeight);
    {
        ProbeHost host(kWidth, kHeight, kWidth, kHeight);
        constexpr int kFrames = 60;
        for (int n = 0; n < kFrames; ++n) {
            system.now = 0.2 * n;
            const bool hostTiming = n % 10 == 3;
            const int cpuFramesBefore = host.plugin.perf.cpuFrames;
            if (hostTiming)
                glBeginQuery(GL_TIME_ELAPSED, hostQuery);
            const GLStateSnapshot before = GLStateSnapshot::Capture();
            EXPECT_EQ(host.Frame(n / 60.0), FF_SUCCESS) << "frame " << n;
            EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(before), "") << "frame " << n;
            if (hostTiming) {
                ++hostTimedFrames;
                GLint running = 0;
                glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
                EXPECT_EQ(static_cast<GLuint>(running), hostQuery) << "frame " << n;
                glEndQuery(GL_TIME_ELAPSED);
                glFinish();
                GLint available = GL_FALSE;
                glGetQueryObjectiv(hostQuery, GL_QUERY_RESULT_AVAILABLE, &available);
                GLuint64 nanoseconds = 0;
                glGetQueryObjectui64v(hostQuery, GL_QUERY_RESULT, &nanoseconds);
                EXPECT_EQ(available, GL_TRUE) << "frame " << n;
                EXPECT_GT(nanoseconds, 0u) << "frame " << n << ": the host's query timed the frame";
                cpuFramesTimed += host.plugin.perf.cpuFrames - cpuFramesBefore;
            }
            const std::string errors = TakeGLErrors();
            glErrors += CountLines(errors);
            EXPECT_EQ(errors, "") << "frame " << n;
        }
    }
    glDeleteQueries(1, &hostQuery);
    ResetPassTimersForTest(false);
    SetPassTimesOutput(nullptr);
    EXPECT_EQ(glErrors, 0) << "GL errors in " << hostTimedFrames << " frames the host timed";
    EXPECT_EQ(cpuFramesTimed, hostTimedFrames) << "the perf log takes the CPU time of every frame";

    std::rewind(output);
    std::vector<std::string> passLines;
    for (char line[512]; std::fgets(line, sizeof(line), output);)
        passLines.emplace_back(line);
    std::fclose(output);
    ASSERT_EQ(passLines.size(), 2u);
    const std::string note = "(the host was timing with its own GL_TIME_ELAPSED query: its frames are not in these "
                             "figures)\n";
    EXPECT_EQ(passLines[0].size() > note.size() ? passLines[0].substr(passLines[0].size() - note.size()) : "", note)
        << passLines[0];
    EXPECT_EQ(passLines[1].find("host"), std::string::npos) << "said once: " << passLines[1];
    EXPECT_EQ(passLines[0].find("passes ms: stab "), 0u) << passLines[0];

    const std::vector<std::string> lines = FakeSystem::Lines(folder + "perf.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("  cpu "), std::string::npos) << lines[0];
}

// One instance in the test's context and one in a second context, frames interleaved: a query name is only
// valid in the context that made it, so each instance must time with its own. Both count towards the line.
TEST(PassTimesGL, InstancesInTwoContextsTimeWithTheirOwnQueries) {
    TestGL();
    TakeGLErrors();
    ResetPassTimersForTest(true);
    // A context beside the test's own that shares nothing with it, as a host with two output windows may have.
    OtherContext other(false);
    ASSERT_TRUE(other.Valid());

    ProbeHost here(kWidth, kHeight, kWidth, kHeight);
    ASSERT_TRUE(other.Enter());
    auto there = std::make_unique<ProbeHost>(kWidth, kHeight, kWidth, kHeight);
    EXPECT_EQ(OtherContext::Errors(), "") << "second context, Init";
    other.Leave();

    for (int n = 0; n < PassTimers::kFramesInFlight; ++n) {
        EXPECT_EQ(here.Frame(n / 60.0), FF_SUCCESS);
        ASSERT_TRUE(other.Enter());
        EXPECT_EQ(there->Frame(n / 60.0), FF_SUCCESS);
        EXPECT_EQ(OtherContext::Errors(), "") << "second context, frame " << n;
        other.Leave();
    }
    EXPECT_EQ(TakeGLErrors(), "") << "test's context";
    EXPECT_EQ(ThePassTimesWindow().calls, 2 * PassTimers::kFramesInFlight);

    // Each context holds its own instance's queries, and the second loses them with that instance's Clean.
    for (GLuint name : QueryNames(here.plugin))
        EXPECT_EQ(glIsQuery(name), GL_TRUE) << name;
    ASSERT_TRUE(other.Enter());
    for (GLuint name : QueryNames(there->plugin))
        EXPECT_EQ(glIsQuery(name), GL_TRUE) << name;
    there.reset();
    EXPECT_EQ(GLObjectCensus::Take().queries, 0);
    EXPECT_EQ(OtherContext::Errors(), "") << "second context, Clean";
    other.Leave();
    ResetPassTimersForTest(false);
}

}  // namespace
