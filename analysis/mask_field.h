#pragma once
// The mask field: the keyed subject measured at field resolution. The picture is keyed and reduced to the field
// (r coverage, a luminance), blurred soft (g) and wide (b), then smoothed over time against the previous field.
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

class MaskField {
public:
    MaskField() = default;
    MaskField(const MaskField&) = delete;
    MaskField& operator=(const MaskField&) = delete;

    // The mask, blur and field stabiliser programs; false at the first that does not compile.
    bool CreatePrograms();
    // The field targets at `size`; `made` tells whether they were (re)made now, which restarts the smoothing.
    bool EnsureTargets(TargetSize size, bool* made);
    // maskMode: 0 alpha, 1 luma key, 2 the whole frame; edgeSmooth: "Edge_Smooth", which sets how much of the
    // previous field carries over at this frame step.
    void Run(const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV, float maskMode, float lumaKey,
             float edgeSmooth, float frameDt, const SavedViewport& restore);
    void Release();
    // Forgets the fields before: the stabilised pair cleared and the smoothing restarted, as when it was made.
    void StartOver();

    // The newest stabilised field: what every later pass reads as "maskField".
    GLuint Field() const { return stabilised.NewestTexture(); }
    TargetSize Size() const { return size; }
    const ffglex::Framebuffer& Mask() const { return mask; }
    const ffglex::Framebuffer& Scratch() const { return scratch; }
    const TargetPair& Stabilised() const { return stabilised; }
    const WarmUp& Warm() const { return warm; }
    int ReadyPrograms() const;

private:
    ffglex::Shader maskProgram;
    ffglex::Shader blurProgram;
    ffglex::Shader stabiliserProgram;
    ffglex::Framebuffer mask;
    ffglex::Framebuffer scratch;
    TargetPair stabilised;
    WarmUp warm;
    TargetSize size;
};

// The passes one by one, for the stage and for tests that drive a pass on chosen inputs.

bool CompileMaskProgram(ffglex::Shader& program);
bool CompileBlurProgram(ffglex::Shader& program);
bool CompileFieldStabiliserProgram(ffglex::Shader& program);

// Keys and downsamples the frame's picture into the mask target (r coverage, a luminance). maxU/maxV is the
// visible part of the host texture, texelX/texelY one texel of the target. maskMode: 0 alpha, 1 luma key,
// 2 full frame.
void RunMaskPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                 GLuint picture, float maxU, float maxV, float texelX, float texelY, float maskMode, float lumaKey,
                 const SavedViewport& restore);

// Fills g (soft) and b (wide) of the mask target with blurs of its r: horizontally into the scratch, then
// vertically back into the mask target (both of the field's size).
void RunBlurPasses(ffglex::Framebuffer& maskTarget, ffglex::Framebuffer& scratch, ffglex::Shader& program,
                   const ffglex::ScreenQuad& quad, const SavedViewport& restore);

// Smooths this frame's blurred field (curTex) against the previous stabilised one (prevTex) into target.
// amin: smoothing floor (1 copies curTex); warm: 1 once prevTex holds a real previous field.
void RunFieldStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                            GLuint curTex, GLuint prevTex, float amin, float warm, const SavedViewport& restore);
