#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/pass_timers.h"
#include "support/tintward_probe.h"
#include "unit/diagnostics_fake_system.h"

namespace {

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

        const PassTimers& timers = ThePassTimers();
        EXPECT_EQ(timers.frames, 1);
        EXPECT_EQ(timers.active, -1) << "the report ends the last group's timer";
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            EXPECT_EQ(glIsQuery(timers.ids[slot]), GL_TRUE) << "slot " << slot << " never began";
            EXPECT_FALSE(timers.issued[slot]) << "slot " << slot << " not collected";
        }
        glDeleteQueries(kPassSlotCount, ThePassTimers().ids);
    }
    ResetPassTimersForTest(false);

    // The host viewport, the chosen scale and the plugin's name.
    const std::vector<std::string> lines = FakeSystem::Lines(folder + "perf.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("  Orvi Tintward        64x36    scale  50%    "), std::string::npos) << lines[0];
}

}  // namespace
