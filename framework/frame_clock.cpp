/*
 * Both methods compare the new host value with the one kept from the previous call, then replace
 * it.
 */
#include "framework/frame_clock.h"

#include "framework/frame_rules.h"

void FrameClock::Step(double hostTime) {
    frameDt = NextFrameDt(lastHostTime, hostTime);
    lastHostTime = hostTime;
}

float FrameClock::Beat(float barPhase) {
    barCounter = AdvanceBarCounter(barCounter, lastBarPhase, barPhase);
    lastBarPhase = barPhase;
    return barCounter + barPhase;
}
