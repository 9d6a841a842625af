#pragma once
// GPU time of the frame's pass groups, switched on for the whole process by "FX_PASS_TIMES" at module load.
// Every 30 render calls the averages go to the standard error stream as one line.
//
// The queries belong to the instance that runs them (a query name made in one GL context means nothing in
// another, and a host may run instances in several contexts); only the switch and the line's window, which
// hold no GL name, are shared by the process.
#include <cstdio>

#include "sdk/gl.h"

// The pass groups of a frame, in the order the frame driver begins them.
enum PassSlot {
    kPassStab = 0,   // input stabiliser and motion-reveal history
    kPassFields,     // mask, blurs, field stabiliser, motion and physics fields
    kPassHist,       // echo history capture
    kPassPre,
    kPassState,
    kPassMain,       // the effect pass
    kPassBlit,       // the render-scale copy, empty when none is made
    kPassDebris,     // the debris passes and everything up to the report
    kPassSlotCount
};

// Process-wide: with several instances the sums and the 30-call count mix all their frames.
struct PassTimesWindow {
    bool enabled;                   // "FX_PASS_TIMES" was defined at load, whatever its value
    int calls;                      // render calls counted while enabled, every instance's
    int measuredFrames;             // frames whose results reached the sums since the last line
    double sumMs[kPassSlotCount];   // since the last printed line
    bool hostTimed;                 // since the last line, a frame found the host's own timer query running
    bool hostTimingSaid;            // a line has said so; it is said once
};
PassTimesWindow& ThePassTimesWindow();

// One instance's GL_TIME_ELAPSED queries. Results are taken only once the GPU says they are available, so the
// CPU never waits for it; a frame is added to the line's sums when all of its results are in, which may be a
// few render calls after it ran.
class PassTimers {
public:
    // Frames whose results may still be on their way; a frame that finds all of them busy goes untimed.
    static constexpr int kFramesInFlight = 4;

    // Makes the queries when the switch is on, nothing otherwise. From the instance's Init, in its context.
    void Create();
    // Ends the running slot's timer (GL_TIME_ELAPSED queries do not nest) and starts this one's. A frame that
    // finds a query of the host's own running when it begins is not timed at all: beginning one would fail,
    // and ending one would end the host's.
    void Begin(int slot);
    // Ends the running timer, takes the finished frames' results and counts the render call; every 30th call
    // of the process prints the line.
    void Report();
    // Takes the results of every frame the GPU has finished, without waiting for the others.
    void Collect();
    // Ends a frame that will not reach its report (it threw): the running timer stops, since a query left
    // active in the host's context makes the host's own timer queries fail, and the frame's partial results
    // are dropped. The call is not counted.
    void Abandon();
    // Deletes the queries; results not yet taken are dropped. From the instance's Clean, in its context.
    void Release();

    // The state is plain data so that tests can see the queries and the frames in flight.
    bool made = false;
    GLuint ids[kFramesInFlight][kPassSlotCount] = {};      // frame f of the ring, slot s
    bool issued[kFramesInFlight][kPassSlotCount] = {};     // begun in that frame, result not yet taken
    bool pending[kFramesInFlight] = {};                    // the frame ran and its results are not yet taken
    int ring = 0;                                          // ring frame of the current render call
    int active = -1;                                       // slot whose query is running, -1 for none
    bool frameOpen = false;                                // a slot began since the last report
    bool frameTimed = false;                               // the current call has a ring frame to time into

private:
    void OpenFrame();
};

// Held by a frame over its timed passes: a frame that unwinds before its report abandons its timers.
class PassTimersFrame {
public:
    explicit PassTimersFrame(PassTimers& frameTimers) : timers(frameTimers) {}
    ~PassTimersFrame() {
        if (timers.frameOpen)
            timers.Abandon();
    }
    PassTimersFrame(const PassTimersFrame&) = delete;
    PassTimersFrame& operator=(const PassTimersFrame&) = delete;

private:
    PassTimers& timers;
};

// Where the pass line goes; null restores the standard error stream.
void SetPassTimesOutput(std::FILE* output);
// Back to the load-time state of the switch and the window, with the given switch. Instances made before
// keep the queries they have (or have none).
void ResetPassTimersForTest(bool enabled);
// The load-time decision, through the environment seam.
bool PassTimesRequested();
