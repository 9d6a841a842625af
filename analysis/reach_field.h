#pragma once
// The reach field: once per frame, at field resolution, where anything that any read of the effect program can
// reach from a pixel is other than transparent (analysis/reach_field.glsl). It is written into b beside a copy of
// the inertia displacement (rg), and that texture stands in for "physDisp": the effect program reads its
// displacement there as before and, where b is 0, draws transparent black at its first lines; where b is below 1
// the inertia's low-pass ends at zero, and its taps are not read.
#include "analysis/frame_fields.h"
#include "sdk/render_target.h"

class ReachField {
public:
    ReachField() = default;
    ReachField(const ReachField&) = delete;
    ReachField& operator=(const ReachField&) = delete;

    bool CreatePrograms();
    // Forms the field from the frame's picture and mask field and the physics displacement `displacement`, for
    // a field of `field` texels. inertia: "Inertia"; studio: the Studio 3D look draws this frame; aspect: the
    // effect pass's height over its width (the larger, where it may be either of two); still: mark the still
    // body too. False when it could not be formed (a target that cannot be made); the effect then reads the plain
    // displacement.
    bool Run(const ffglex::ScreenQuad& quad, const FrameFields& fields, GLuint displacement, TargetSize field,
             float inertia, bool studio, float aspect, bool still, const SavedViewport& restore);
    // rg the displacement, b the reach: what the effect binds as "physDisp" on a frame Run formed it.
    GLuint Field() const { return combined.GetTextureHandle(); }
    const ffglex::Framebuffer& Combined() const { return combined; }
    bool Valid() const { return marks.IsValid() && across.IsValid() && combined.IsValid(); }
    void Release();

    // Test seams: no reach field at all, so the effect draws every pixel in full; and a reach `texels` wider
    // (narrower when negative) than the program's reads need.
    void ForceOff(bool off) { forcedOff = off; }
    bool ForcedOff() const { return forcedOff; }
    void WidenForTest(int texels) { slack = texels; }
    // The same for the low-pass disc's reach, over which the still body is marked.
    void WidenDiscForTest(int texels) { discSlack = texels; }

private:
    ffglex::Shader programs[3];
    ffglex::Framebuffer marks;      // the texels whose own part holds something (r), whose displacement moves (g)
    ffglex::Framebuffer across;     // the marks widened along x (r the reach, g a texel more, b the disc)
    ffglex::Framebuffer combined;   // rg displacement, b and a the marks widened along x and y
    bool forcedOff = false;
    int slack = 0;
    int discSlack = 0;
};
