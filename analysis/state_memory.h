#pragma once
// The state memory: the effect's own "fxState" function run one or more times per frame over a pair of
// targets, each run reading what the one before wrote, so an effect can keep values from frame to frame.
#include <string>

#include "analysis/frame_fields.h"
#include "sdk/plugin.h"
#include "sdk/render_target.h"

class PrePass;

class StateMemory {
public:
    StateMemory() = default;
    StateMemory(const StateMemory&) = delete;
    StateMemory& operator=(const StateMemory&) = delete;

    // scale: of the viewport (at most full HD); iterations: runs per frame.
    void Configure(float scale, int iterations);
    bool Enabled() const { return enabled; }
    bool CreatePrograms(const ffglqs::Plugin& effect, const ffglex::ShaderSource& source);
    // Steps the memory by the time since its last step; a pause or a jump back starts it over, empty.
    void Run(ffglqs::Plugin& effect, const ffglex::ScreenQuad& quad, const FrameFields& fields, const PrePass& pre,
             const SavedViewport& viewport, double hostTime);
    // Binds the newest state as "stateTex" with "stateTexel" and "stateDt"; without one, nothing and zeros.
    void Bind(ScopedPassTextures& textures) const;
    void Release();

    TargetSize Size() const { return size; }
    int ReadyPrograms() const { return program.IsReady(); }

private:
    bool enabled = false;
    float scale = 1.0f;
    int iterations = 1;
    ffglex::Shader program;
    TargetPair targets;
    TargetSize size;
    double lastTime = -1.0;
    float dt = 1.0f / 60.0f;
};
