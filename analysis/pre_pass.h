#pragma once
// The pre pass: the effect's own "fxPre" function drawn once per frame into a target of its own (by default half
// the work size, at least 720 lines when the work is taller), which the state memory and the effect then read.
#include <string>

#include "analysis/frame_fields.h"
#include "sdk/plugin.h"
#include "sdk/render_target.h"

class PrePass {
public:
    PrePass() = default;
    PrePass(const PrePass&) = delete;
    PrePass& operator=(const PrePass&) = delete;

    // fixedWidth above 0 fixes the size (per-cell data, kept in full float precision).
    void Configure(float scale, double pixelBudget, int fixedWidth, int fixedHeight);
    bool Enabled() const { return enabled; }
    // The program from the composed pre text, built and linked as the effect's own program is.
    bool CreatePrograms(const ffglqs::Plugin& effect, const ffglex::ShaderSource& source);
    // workHeightUnclamped: the work height before its raise to at least 16.
    void Run(ffglqs::Plugin& effect, const ffglex::ScreenQuad& quad, const FrameFields& fields, TargetSize work,
             int workHeightUnclamped, const SavedViewport& viewport);
    // Binds the pre target as "preTex" with "preTexel"; without one, nothing and zeros.
    void Bind(ScopedPassTextures& textures) const;
    void Release();

    TargetSize Size() const { return size; }
    GLenum Format() const { return target.Format(); }
    const ffglex::Framebuffer& Target() const { return target; }
    int ReadyPrograms() const { return program.IsReady(); }

private:
    bool enabled = false;
    float scale = 0.5f;
    double pixelBudget = 1036800.0;
    int fixedWidth = 0;
    int fixedHeight = 0;
    ffglex::Shader program;
    ffglex::Framebuffer target;
    TargetSize size;
};
