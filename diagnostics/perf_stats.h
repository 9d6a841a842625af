#pragma once
// Per-instance frame cost, logged every 5 s to "perf.log" while "FX_PERF" is defined or a "perf_on" marker sits
// in one of the OrvFX folders. The switch is looked at every 3 s, so the marker turns logging on and off live.
#include <string>

#include "sdk/gl.h"

class PerfStats {
public:
    // Switch check, then the frame's start time and GPU start stamp. Called after the host viewport is saved.
    void FrameBegin();
    // The frame's end stamp and CPU time; writes the line when the window is due. Called last in a render.
    void FrameEnd(int viewportWidth, int viewportHeight, float renderScale);
    // Deletes the timestamp queries; needs the instance's context, as the rest of the framework's teardown.
    void Release();
    bool IsOn() const { return on; }

    // The state is plain data so that tests can see the ring and the window.
    bool on = false;
    bool queriesMade = false;
    GLuint ids[8] = {};         // ring slot s stamps ids[2s] at frame start and ids[2s + 1] at frame end
    bool pending[4] = {};       // the slot's pair is recorded and not yet read back
    int ring = 0;               // slot of the current frame
    double nextCheck = 0.0;     // seconds; 0 so that the first frame looks at the switch
    double nextLog = 0.0;
    double windowStart = 0.0;
    double frameStart = 0.0;
    double cpuSumMs = 0.0;
    double cpuMaxMs = 0.0;
    double gpuSumMs = 0.0;
    double gpuMaxMs = 0.0;
    int cpuFrames = 0;
    int gpuSamples = 0;
    std::string logFolder;      // ends with a path separator; empty logs to the current directory
    std::string markerPath;     // reused by every switch check, so a check allocates nothing once warm

private:
    bool CheckSwitch(double now);
    void StartWindow(double now);
    void CollectGpuTimes();
    void WriteLine(double now, int viewportWidth, int viewportHeight, float renderScale) const;
};
