#pragma once
// The frame's time: the step since the host's previous frame, and the beat clock (whole bars plus the phase).

class FrameClock {
public:
    // The step that the passes after it use: 1/240..1/15 s, 1/60 on the first frame, after a restart and when
    // the host's time stands still or runs back.
    void Step(double hostTime);
    // Forgets the previous frame's time, as when the fields start over.
    void Restart() { lastHostTime = -1.0; }
    // Once per frame: counts a bar when the phase wrapped, and answers "beatClock".
    float Beat(float barPhase);

    float Dt() const { return frameDt; }
    double LastHostTime() const { return lastHostTime; }
    float Bars() const { return barCounter; }

private:
    double lastHostTime = -1.0;
    float frameDt = 1.0f / 60.0f;
    float barCounter = 0.0f;
    float lastBarPhase = 0.0f;
};
