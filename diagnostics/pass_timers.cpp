#include "diagnostics/pass_timers.h"

#include "diagnostics/platform.h"

bool PassTimesRequested() { return DiagGetenv("FX_PASS_TIMES") != nullptr; }

namespace {

PassTimers LoadTimeState(bool enabled) {
    PassTimers timers{};
    timers.enabled = enabled;
    timers.active = -1;
    return timers;
}

// Initialised while the module loads: the switch cannot be flipped by a host that sets the variable later.
PassTimers gPassTimers = LoadTimeState(PassTimesRequested());
std::FILE* gOutput = nullptr;

constexpr int kFramesPerLine = 30;

}  // namespace

PassTimers& ThePassTimers() { return gPassTimers; }

void BeginPassTimer(int slot) {
    PassTimers& timers = gPassTimers;
    if (!timers.enabled || slot < 0 || slot >= kPassSlotCount)
        return;
    if (!timers.generated) {
        glGenQueries(kPassSlotCount, timers.ids);
        timers.generated = true;
    }
    if (timers.active >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        timers.active = -1;
    }
    glBeginQuery(GL_TIME_ELAPSED, timers.ids[slot]);
    timers.issued[slot] = true;
    timers.active = slot;
}

void ReportPassTimes() {
    PassTimers& timers = gPassTimers;
    if (!timers.enabled)
        return;
    if (timers.active >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        timers.active = -1;
    }
    // GL_QUERY_RESULT waits for the GPU to finish the frame: acceptable for a switch meant for measuring.
    for (int slot = 0; slot < kPassSlotCount; ++slot) {
        if (!timers.issued[slot])
            continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(timers.ids[slot], GL_QUERY_RESULT, &nanoseconds);
        timers.sumMs[slot] += static_cast<double>(nanoseconds) / 1e6;
        timers.issued[slot] = false;
    }
    ++timers.frames;
    if (timers.frames % kFramesPerLine != 0)
        return;
    // A slot that ran in only some of the frames is still averaged over all of them: the line shows what
    // each group costs per frame.
    double ms[kPassSlotCount];
    for (int slot = 0; slot < kPassSlotCount; ++slot) {
        ms[slot] = timers.sumMs[slot] / kFramesPerLine;
        timers.sumMs[slot] = 0.0;
    }
    std::fprintf(gOutput ? gOutput : stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
                 ms[kPassStab], ms[kPassFields], ms[kPassHist], ms[kPassPre], ms[kPassState], ms[kPassMain],
                 ms[kPassBlit], ms[kPassDebris]);
}

void SetPassTimesOutput(std::FILE* output) { gOutput = output; }

void ResetPassTimersForTest(bool enabled) { gPassTimers = LoadTimeState(enabled); }
