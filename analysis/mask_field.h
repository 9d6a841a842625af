#pragma once
// The mask field: the keyed subject measured at field resolution. The picture is keyed and reduced to the field
// (r coverage, a luminance), blurred soft (g) and wide (b), then smoothed over time against the previous field.
#include "analysis/motion_field.h"
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

// The frame runs the field's passes in one of two forms, which write the same fields to the bit.
enum class MaskFieldForm {
    // The mask pass writes the motion field too (they read the picture at the same points), and the vertical blur
    // smooths its own result into the stabilised field: two draws a frame fewer, and the picture read once.
    Fused,
    // Each pass on its own, as the reference for the fused form.
    Separate,
};

class MaskField {
public:
    MaskField() = default;
    MaskField(const MaskField&) = delete;
    MaskField& operator=(const MaskField&) = delete;

    // The mask, blur and field stabiliser programs and their fused forms, with the mask pass's form that writes the
    // motion field when `withMotion`; false at the first that does not compile.
    bool CreatePrograms(bool withMotion);
    // The field targets at `size`; `made` tells whether they were (re)made now, which restarts the smoothing.
    bool EnsureTargets(TargetSize size, bool* made);
    // maskMode: 0 alpha, 1 luma key, 2 the whole frame; edgeSmooth: "Edge_Smooth", which sets how much of the
    // previous field carries over at this frame step. With `motion` the motion field of this frame is formed too
    // (by the mask pass, where both targets allow it), with `motionSettings`.
    void Run(const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV, float maskMode, float lumaKey,
             float edgeSmooth, float frameDt, const SavedViewport& restore, MotionField* motion = nullptr,
             MotionSettings motionSettings = {});
    void Release();
    // Forgets the fields before: the stabilised pair cleared and the smoothing restarted, as when it was made.
    void StartOver();

    // The newest stabilised field: what every later pass reads as "maskField".
    GLuint Field() const { return stabilised.NewestTexture(); }
    TargetSize Size() const { return size; }
    // The mask pass's output; it holds the blurred field only after the separate form's vertical blur.
    const ffglex::Framebuffer& Mask() const { return mask; }
    const ffglex::Framebuffer& Scratch() const { return scratch; }
    const TargetPair& Stabilised() const { return stabilised; }
    const WarmUp& Warm() const { return warm; }
    int ReadyPrograms() const;
    // Test seam: the form the following frames run in.
    void SetForm(MaskFieldForm chosen) { form = chosen; }

private:
    ffglex::Shader maskProgram;
    ffglex::Shader blurProgram;
    ffglex::Shader stabiliserProgram;
    ffglex::Shader maskMotionProgram;
    ffglex::Shader blurStabiliserProgram;
    MaskFieldForm form = MaskFieldForm::Fused;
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
bool CompileMaskMotionProgram(ffglex::Shader& program);
bool CompileBlurStabiliserProgram(ffglex::Shader& program);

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

// The fused passes.

// The mask pass writing the motion field of this frame into motionTarget beside the mask (the motion pass's
// inputs and values: prevTex the previous motion field, sens, decay and warm as RunMotionPass takes them). False,
// with nothing drawn, when the two targets are not valid and of one size or the program is not ready.
bool RunMaskMotionPass(ffglex::Framebuffer& maskTarget, ffglex::Framebuffer& motionTarget, ffglex::Shader& program,
                       const ffglex::ScreenQuad& quad, GLuint picture, GLuint prevMotion, float maxU, float maxV,
                       float texelX, float texelY, float maskMode, float lumaKey, float sens, float decay,
                       float motionWarm, const SavedViewport& restore);

// The vertical blur of `scratch` (the horizontal pass's output) smoothed against prevTex into target: what the
// vertical blur into the mask target and then the field stabiliser write into target, without the mask target.
bool RunBlurStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                           GLuint scratch, GLuint prevTex, float amin, float warm, const SavedViewport& restore);
