#pragma once
// GPU time of a preview frame's stages: the input upload, the plugin's frame, and the window (picture and panel).
// GL_TIMESTAMP counters between the stages rather than GL_TIME_ELAPSED queries around them: elapsed queries do
// not nest, and the module may be running its own (FX_PASS_TIMES). A frame's results are collected once the
// driver has them, a few frames later; the preview never waits for the GPU to learn its own timing.
#include <deque>

#include "sdk/gl.h"

enum PreviewStage { kStageInput = 0, kStagePlugin, kStageWindow, kStageCount };

struct StageSample {
    float ms[kStageCount] = {0.0f, 0.0f, 0.0f};
    bool pluginFrame = false;   // the plugin ran in this frame (paused and idle, only the window is drawn)
};

class StageTimer {
public:
    StageTimer() = default;
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

    void Initialise();
    void Release();

    // Boundary k begins stage k; boundary kStageCount ends the last one. Every boundary is marked once a frame.
    void Mark(int boundary);
    void EndFrame(bool pluginFrame);

    // Oldest first, at most kHistory samples.
    const std::deque<StageSample>& History() const { return history; }
    static constexpr size_t kHistory = 120;

private:
    void Collect();

    static constexpr int kSlots = 4;
    GLuint ids[kSlots][kStageCount + 1] = {};
    bool pending[kSlots] = {};
    bool plugin[kSlots] = {};
    int slot = 0;
    bool made = false;
    std::deque<StageSample> history;
};
