#include "diagnostics/pass_timers.h"

#include "diagnostics/platform.h"
#include "sdk/lock.h"
#include "sdk/shared_programs.h"

bool PassTimesRequested() { return DiagGetenv("FX_PASS_TIMES") != nullptr; }

namespace {

PassTimesWindow LoadTimeState(bool enabled) {
    PassTimesWindow window{};
    window.enabled = enabled;
    return window;
}

// Initialised while the module loads: the switch cannot be flipped by a host that sets the variable later.
PassTimesWindow gWindow = LoadTimeState(PassTimesRequested());
std::FILE* gOutput = nullptr;

// The window gathers the frames of every instance, and hosts render instances on several threads: its sums
// and count change under this lock, held for the additions and the one line printed every 30 calls.
ffglex::Lock& WindowLock() {
    static ffglex::Lock lock;
    return lock;
}

constexpr int kFramesPerLine = 30;

void AddMeasuredFrame(const double ms[kPassSlotCount]) {
    ffglex::LockGuard hold(WindowLock());
    for (int slot = 0; slot < kPassSlotCount; ++slot)
        gWindow.sumMs[slot] += ms[slot];
    ++gWindow.measuredFrames;
}

void CountCall() {
    ffglex::LockGuard hold(WindowLock());
    PassTimesWindow& window = gWindow;
    ++window.calls;
    if (window.calls % kFramesPerLine != 0)
        return;
    // A slot that ran in only some of the frames is still averaged over all of them: the line shows what
    // each group costs per frame. The frames are those measured since the last line; a frame whose results
    // are still on their way counts in the next line, and an untimed one in none, so neither pulls the
    // averages towards zero.
    const double frames = window.measuredFrames > 0 ? window.measuredFrames : 1;
    double ms[kPassSlotCount];
    for (int slot = 0; slot < kPassSlotCount; ++slot) {
        ms[slot] = window.sumMs[slot] / frames;
        window.sumMs[slot] = 0.0;
    }
    window.measuredFrames = 0;
    // Said once, so that someone reading fewer frames' figures than they expected knows why.
    const bool sayHostTimed = window.hostTimed && !window.hostTimingSaid;
    window.hostTimingSaid = window.hostTimingSaid || sayHostTimed;
    window.hostTimed = false;
    std::fprintf(gOutput ? gOutput : stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f%s\n",
                 ms[kPassStab], ms[kPassFields], ms[kPassHist], ms[kPassPre], ms[kPassState], ms[kPassMain],
                 ms[kPassBlit], ms[kPassDebris],
                 sayHostTimed ? "  (the host was timing with its own GL_TIME_ELAPSED query: its frames are not in "
                                "these figures)"
                              : "");
}

void NoteHostTimed() {
    ffglex::LockGuard hold(WindowLock());
    gWindow.hostTimed = true;
}

// The frame's own queries are never running when it opens (each frame ends or abandons them), so a query of the
// target running now is the host's: its own timing of the work around its call.
bool HostIsTiming() {
    GLint running = 0;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &running);
    return running != 0;
}

}  // namespace

PassTimesWindow& ThePassTimesWindow() { return gWindow; }

void PassTimers::Create() {
    if (made || !gWindow.enabled)
        return;
    glGenQueries(kFramesInFlight * kPassSlotCount, &ids[0][0]);
    made = true;
    ring = 0;
    active = -1;
    frameOpen = false;
    frameTimed = false;
}

void PassTimers::OpenFrame() {
    frameOpen = true;
    if (HostIsTiming()) {
        frameTimed = false;
        NoteHostTimed();
        return;
    }
    // The ring frame this call would reuse may still be running on the GPU; reusing its queries would drop
    // its results, and reading them now would wait. The call goes untimed instead.
    if (pending[ring])
        Collect();
    frameTimed = !pending[ring];
}

void PassTimers::Begin(int slot) {
    if (!made || slot < 0 || slot >= kPassSlotCount)
        return;
    if (!frameOpen)
        OpenFrame();
    if (!frameTimed)
        return;
    if (active >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        active = -1;
    }
    glBeginQuery(GL_TIME_ELAPSED, ids[ring][slot]);
    issued[ring][slot] = true;
    active = slot;
}

void PassTimers::Report() {
    if (!made)
        return;
    if (active >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        active = -1;
    }
    if (!frameOpen)
        OpenFrame();
    if (frameTimed) {
        pending[ring] = true;
        ring = (ring + 1) % kFramesInFlight;
    }
    frameOpen = false;
    frameTimed = false;
    Collect();
    CountCall();
}

void PassTimers::Collect() {
    for (int frame = 0; frame < kFramesInFlight; ++frame) {
        if (!pending[frame])
            continue;
        // Never GL_QUERY_RESULT on an unfinished query: that would wait for the GPU inside the host's frame.
        // Every slot is asked: the GL does not promise that queries become available in the order they ended.
        bool finished = true;
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            if (!issued[frame][slot])
                continue;
            GLint available = GL_FALSE;
            glGetQueryObjectiv(ids[frame][slot], GL_QUERY_RESULT_AVAILABLE, &available);
            finished = finished && available != GL_FALSE;
        }
        if (!finished)
            continue;
        double ms[kPassSlotCount] = {};
        for (int slot = 0; slot < kPassSlotCount; ++slot) {
            if (!issued[frame][slot])
                continue;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v(ids[frame][slot], GL_QUERY_RESULT, &nanoseconds);
            ms[slot] = static_cast<double>(nanoseconds) / 1e6;
            issued[frame][slot] = false;
        }
        pending[frame] = false;
        AddMeasuredFrame(ms);
    }
}

void PassTimers::Abandon() {
    if (active >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        active = -1;
    }
    // Its ended queries are simply begun again by a later frame of the same ring slot.
    if (frameTimed)
        for (bool& slot : issued[ring])
            slot = false;
    frameOpen = false;
    frameTimed = false;
}

void PassTimers::Release() {
    // Query names mean nothing outside the context that made them: in another one they are forgotten.
    if (made && !ffglex::ForgettingGLObjects()) {
        if (active >= 0)
            glEndQuery(GL_TIME_ELAPSED);
        glDeleteQueries(kFramesInFlight * kPassSlotCount, &ids[0][0]);
    }
    *this = PassTimers{};
}

void SetPassTimesOutput(std::FILE* output) { gOutput = output; }

void ResetPassTimersForTest(bool enabled) {
    ffglex::LockGuard hold(WindowLock());
    gWindow = LoadTimeState(enabled);
}
