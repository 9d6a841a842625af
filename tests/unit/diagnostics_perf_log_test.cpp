#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/perf_stats.h"
#include "sdk/plugin.h"
#include "support/line_shape.h"
#include "unit/diagnostics_fake_queries.h"
#include "unit/diagnostics_fake_system.h"

namespace {

// Frames end a quarter second after they begin: binary-exact, so "5 s later" lands on a frame, not beside it.
constexpr double kFrameCpu = 0.25;

class PerfLog : public ::testing::Test {
protected:
    void TearDown() override { perf.Release(); }

    void Frame(double begin, double end, int width = 1920, int height = 1080, float scale = 1.0f) {
        system.now = begin;
        perf.FrameBegin();
        system.now = end;
        perf.FrameEnd(width, height, scale);
    }
    // One frame a second from first to last.
    void Frames(int first, int last) {
        for (int t = first; t <= last; ++t)
            Frame(t, t + kFrameCpu);
    }

    // Three candidates: documents, OneDrive, USERPROFILE; all exist on disk.
    std::vector<std::string> ThreeFolders() {
        system.documents = system.scratch + "/docs";
        system.environment["OneDrive"] = system.scratch + "/onedrive";
        system.environment["USERPROFILE"] = system.scratch + "/user";
        return {system.MakeFolder("docs/OrvFX"), system.MakeFolder("onedrive/Documents/OrvFX"),
                system.MakeFolder("user/Documents/OrvFX")};
    }

    FakeSystem system;
    FakeQueryDriver driver;
    PerfStats perf;
};

// The stamp, then the rest of the line.
std::string WithoutStamp(const std::string& line) {
    EXPECT_TRUE(StartsWithMask(line, "9999-99-99 99:99:99")) << line;
    return line.size() >= 19 ? line.substr(19) : line;
}

// The plugin's 16-character name field, padded as the log prints it.
std::string NameField() {
    std::string name;
    if (const ffgl::PluginInfo* info = ffglqs::GetPluginInfo())
        name.assign(info->name, strnlen(info->name, sizeof(info->name)));
    name.resize(std::max<size_t>(name.size(), 16), ' ');
    return name;
}

TEST(PerfLogSwitch, LogGoesToTheFirstFolderWithTheMarker) {
    const struct {
        const char* name;
        bool variable;
        std::vector<int> markers;   // candidate indices holding "perf_on"
        int expected;               // candidate index that gets the log, -1 for none
    } cases[] = {
        {"variable only", true, {}, 0},
        {"marker in the second only", false, {1}, 1},
        {"first marker wins over the variable", true, {2, 1}, 1},
        {"neither", false, {}, -1},
    };
    for (const auto& c : cases) {
        FakeSystem scenario;
        FakeQueryDriver queries;
        PerfStats stats;
        scenario.documents = scenario.scratch + "/docs";
        scenario.environment["OneDrive"] = scenario.scratch + "/onedrive";
        scenario.environment["USERPROFILE"] = scenario.scratch + "/user";
        const std::vector<std::string> folders = {scenario.MakeFolder("docs/OrvFX"),
                                                  scenario.MakeFolder("onedrive/Documents/OrvFX"),
                                                  scenario.MakeFolder("user/Documents/OrvFX")};
        if (c.variable)
            scenario.environment["FX_PERF"] = "0";   // any value, 0 included
        for (int index : c.markers)
            FakeSystem::Touch(folders[index] + "perf_on");

        for (double t : {0.0, 2.0, 5.0}) {
            scenario.now = t;
            stats.FrameBegin();
            scenario.now = t + kFrameCpu;
            stats.FrameEnd(64, 36, 1.0f);
        }
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(FakeSystem::Lines(folders[index] + "perf.log").size(), index == c.expected ? 1u : 0u)
                << c.name << ", folder " << index;
        EXPECT_EQ(stats.IsOn(), c.expected >= 0) << c.name;
        if (c.expected < 0) {
            EXPECT_TRUE(queries.live.empty()) << "no GPU work while off";
        }
        stats.Release();
    }
}

TEST_F(PerfLog, LineFormatWithoutGpuResults) {
    const std::string folder = ThreeFolders()[0];
    FakeSystem::Touch(folder + "perf_on");
    driver.holdResults = true;   // the GPU never answers within the window

    for (int k = 0; k < 10; ++k)
        Frame(100.0 + 0.5 * k, 100.0 + 0.5 * k + 0.004);
    EXPECT_TRUE(FakeSystem::Lines(folder + "perf.log").empty()) << "the first line comes 5 s after turning on";
    Frame(105.0, 105.008);

    const std::vector<std::string> lines = FakeSystem::Lines(folder + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    // 11 frames in 5.008 s; cpu 4 ms ten times and 8 ms once. No GPU sample: average -1, maximum 0.
    EXPECT_EQ(WithoutStamp(lines[0]), "  " + NameField() +
                                          "   1920x1080  scale 100%    2.2 fps  gpu  -1.00 ms (max   0.00)"
                                          "  cpu  4.36 ms (max  8.00)");
    EXPECT_EQ(driver.resultReads, 0);
    EXPECT_EQ(driver.faults, std::vector<std::string>{});
}

TEST_F(PerfLog, SizeAndScaleFields) {
    const std::string folder = ThreeFolders()[0];
    FakeSystem::Touch(folder + "perf_on");
    const struct {
        int width, height;
        float scale;
        const char* field;   // from the name's separator to the fps field
    } cases[] = {
        {1920, 1080, 1.0f, "   1920x1080  scale 100%  "},
        {640, 360, 0.5f, "    640x360   scale  50%  "},
        {64, 36, 0.999f, "     64x36    scale 100%  "},
        {123456, 7, 0.25f, "  123456x7     scale  25%  "},
        // 0.355f is 0.35499998...; times 100 in single precision rounds to 35.5, which prints as 36.
        {3840, 2160, 0.355f, "   3840x2160  scale  36%  "},
    };
    double t = 0.0;
    for (const auto& c : cases) {
        Frame(t, t + 5.0, c.width, c.height, c.scale);
        t += 5.0;
    }
    const std::vector<std::string> lines = FakeSystem::Lines(folder + "perf.log");
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string rest = WithoutStamp(lines[i]);
        EXPECT_EQ(rest.substr(2 + NameField().size(), std::strlen(cases[i].field)), cases[i].field) << lines[i];
    }
}

TEST_F(PerfLog, GpuTimesAreReadOnlyOnceAvailable) {
    const std::string folder = ThreeFolders()[0];
    FakeSystem::Touch(folder + "perf_on");
    const auto gpuFrame = [&](double t, double gpuStartMs, double gpuEndMs) {
        system.now = t;
        driver.gpuNowNs = static_cast<GLuint64>(gpuStartMs * 1e6);
        perf.FrameBegin();
        system.now = t + 0.002;
        driver.gpuNowNs = static_cast<GLuint64>(gpuEndMs * 1e6);
        perf.FrameEnd(64, 36, 1.0f);
    };

    // Four frames in flight, 1..4 ms of GPU each, none finished yet.
    driver.holdResults = true;
    for (int f = 0; f < 4; ++f)
        gpuFrame(0.1 * f, 10.0 * f, 10.0 * f + f + 1);
    // A fifth frame finds its ring slot still waiting: it records nothing and the ring does not move.
    gpuFrame(0.4, 900.0, 990.0);
    EXPECT_EQ(driver.resultReads, 0);
    EXPECT_EQ(perf.ring, 0);
    EXPECT_TRUE(std::all_of(std::begin(perf.pending), std::end(perf.pending), [](bool p) { return p; }));

    driver.FinishAll();
    driver.holdResults = false;
    gpuFrame(0.5, 100.0, 100.0);   // reads the four; its own pair has no duration and is dropped
    EXPECT_EQ(perf.gpuSamples, 4);
    gpuFrame(0.6, 200.0, 206.0);
    gpuFrame(5.0, 300.0, 301.0);   // reads the 6 ms frame, then writes the line

    const std::vector<std::string> lines = FakeSystem::Lines(folder + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    // 1, 2, 3, 4 and 6 ms: average 3.2, maximum 6.
    EXPECT_NE(lines[0].find("  gpu   3.20 ms (max   6.00)  "), std::string::npos) << lines[0];
    EXPECT_EQ(driver.faults, std::vector<std::string>{}) << "a result was waited for";
}

TEST_F(PerfLog, MarkerSwitchesLoggingWithinThreeSeconds) {
    const std::string folder = ThreeFolders()[1];
    const std::string marker = folder + "perf_on";
    const std::string log = folder + "perf.log";
    FakeSystem::Touch(marker);

    Frames(0, 4);                 // on at 0; the switch is looked at again at 3
    FakeSystem::Remove(marker);   // at 4.5: still on until the check at 6
    Frames(5, 5);
    EXPECT_EQ(FakeSystem::Lines(log).size(), 1u) << "the line due at 5 is still written";
    Frames(6, 6);
    EXPECT_FALSE(perf.IsOn());

    FakeSystem::Touch(marker);    // at 7.5: seen at the check at 9, where a fresh window starts
    Frames(7, 13);
    EXPECT_TRUE(perf.IsOn());
    EXPECT_EQ(FakeSystem::Lines(log).size(), 1u) << "nothing while off, and the new window's line is due at 14";
    Frames(14, 14);
    const std::vector<std::string> lines = FakeSystem::Lines(log);
    ASSERT_EQ(lines.size(), 2u);
    // Frames 9..14 only, over 5.25 s.
    EXPECT_NE(lines[1].find("    1.1 fps"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("cpu 250.00 ms (max 250.00)"), std::string::npos) << lines[1];
}

TEST_F(PerfLog, UnwritableFolderLosesTheLineAndRetriesFiveSecondsLater) {
    system.environment["FX_PERF"] = "";
    system.documents = system.scratch + "/later";   // not made yet

    Frames(0, 5);   // the line due at 5 is lost
    EXPECT_TRUE(perf.IsOn());
    system.MakeFolder("later/OrvFX");
    Frames(6, 9);
    const std::string log = system.scratch + "/later/OrvFX/perf.log";
    EXPECT_TRUE(FakeSystem::Lines(log).empty()) << "the next try is 5 s after the lost line";
    Frames(10, 10);
    const std::vector<std::string> lines = FakeSystem::Lines(log);
    ASSERT_EQ(lines.size(), 1u);
    // The window restarted with the lost line: frames 6..10 over 5 s.
    EXPECT_NE(lines[0].find("    1.0 fps"), std::string::npos) << lines[0];
}

TEST_F(PerfLog, VariableWithoutAnyFolderLogsInTheCurrentDirectory) {
    system.environment["FX_PERF"] = "1";
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(system.scratch);
    Frames(0, 5);
    std::filesystem::current_path(previous);
    EXPECT_EQ(perf.logFolder, "");
    EXPECT_EQ(FakeSystem::Lines(system.scratch + "/perf.log").size(), 1u);
}

TEST_F(PerfLog, ReleaseDeletesTheQueriesAndTheNextFrameMakesThemAgain) {
    FakeSystem::Touch(ThreeFolders()[0] + "perf_on");
    EXPECT_TRUE(driver.live.empty()) << "nothing before the first frame";
    Frames(0, 1);
    EXPECT_TRUE(perf.queriesMade);
    EXPECT_EQ(driver.live.size(), 8u);

    perf.Release();
    EXPECT_FALSE(perf.queriesMade);
    EXPECT_TRUE(driver.live.empty());
    EXPECT_TRUE(std::none_of(std::begin(perf.pending), std::end(perf.pending), [](bool p) { return p; }));
    perf.Release();   // twice is harmless

    Frames(2, 2);
    EXPECT_EQ(driver.live.size(), 8u);
    EXPECT_EQ(driver.faults, std::vector<std::string>{});
}

}  // namespace
