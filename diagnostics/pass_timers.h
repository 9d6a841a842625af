#pragma once
// GPU time of the frame's pass groups, switched on for the whole process by "FX_PASS_TIMES" at module load.
// Every 30 render calls the averages go to the standard error stream as one line.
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

struct PassTimers {
    bool enabled;                   // "FX_PASS_TIMES" was defined at load, whatever its value
    bool generated;                 // the queries below exist
    GLuint ids[kPassSlotCount];     // one GL_TIME_ELAPSED query per slot
    bool issued[kPassSlotCount];    // begun this frame, result not yet collected
    double sumMs[kPassSlotCount];   // since the last printed line
    int active;                     // slot whose query is running, -1 for none
    int frames;                     // render calls counted while enabled
};

// Process-wide: with several instances the sums and the 30-call count mix all their frames.
PassTimers& ThePassTimers();

// Ends the running slot's timer (GL_TIME_ELAPSED queries do not nest) and starts this one's.
void BeginPassTimer(int slot);
// Ends the running timer, waits for this frame's results and prints the averages on every 30th call.
void ReportPassTimes();

// Where the pass line goes; null restores the standard error stream.
void SetPassTimesOutput(std::FILE* output);
// Back to the load-time state with the given switch. Queries made before are forgotten, not deleted.
void ResetPassTimersForTest(bool enabled);
// The load-time decision, through the environment seam.
bool PassTimesRequested();
