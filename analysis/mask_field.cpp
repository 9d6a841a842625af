/*
 * Turns each frame's picture into a smoothed mask field with a chain of fullscreen passes.
 * MaskField::Run draws the mask, blurs it by way of the scratch target and blends the result with
 * the previous stabilised field into the other half of a texture pair, which is then flipped so
 * that later readers get the new one. The fused form merges neighbouring passes, and a merged pass
 * that cannot be drawn falls back to the separate ones within the same frame. CreatePrograms and a
 * successful EnsureTargets have to come before Run, which derives its texel steps from the target
 * size.
 */
#include "analysis/mask_field.h"

#include "analysis/field_size.h"
#include "analysis/scoped_attachments.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"

namespace {
// A define reaches only the text that follows it, so this is listed ahead of the motion and mask
// sources.
const ffglex::GLSLFile kWithMotion{"<mask with motion>", "#define FX_MASK_WITH_MOTION 1\n"};
const ffglex::GLSLFile kThenStabilise{"<blur then stabilise>", "#define FX_BLUR_THEN_STABILISE 1\n"};

// passIndex 0 blurs horizontally, 1 vertically. Target and source must be different framebuffers,
// since OpenGL leaves reading a texture while drawing into it undefined. The result lets callers
// skip a pass that depends on this one.
bool RunBlurAxis(ffglex::Framebuffer& target, ffglex::Framebuffer& source, ffglex::Shader& program,
                 const ffglex::ScreenQuad& quad, float passIndex, const SavedViewport& restore) {
    return RunFullscreenPass(
        target, program, quad, {{0, "src", source.GetTextureHandle()}},
        [&](ffglex::Shader& p) { p.Set("passIndex", passIndex); }, restore);
}
}  // namespace

bool CompileMaskProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kMaskGLSL});
}

bool CompileBlurProgram(ffglex::Shader& program) { return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kBlurGLSL}); }

bool CompileFieldStabiliserProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kFieldStabiliserGLSL});
}

bool CompileMaskMotionProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kWithMotion, &kMotionGLSL, &kMaskGLSL});
}

bool CompileBlurStabiliserProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program,
                                          {&kSharedGLSL, &kThenStabilise, &kFieldStabiliserGLSL, &kBlurGLSL});
}

// Without `withMotion` the combined mask and motion program is not compiled here, and
// RunMaskMotionPass refuses to draw until that program is ready.
bool MaskField::CreatePrograms(bool withMotion) {
    return CompileMaskProgram(maskProgram) && CompileBlurProgram(blurProgram) &&
           CompileFieldStabiliserProgram(stabiliserProgram) && CompileBlurStabiliserProgram(blurStabiliserProgram) &&
           (!withMotion || CompileMaskMotionProgram(maskMotionProgram));
}

// A ready program adds one, so the full set counts 5 with the motion form and 4 without it.
int MaskField::ReadyPrograms() const {
    return maskProgram.IsReady() + blurProgram.IsReady() + stabiliserProgram.IsReady() +
           maskMotionProgram.IsReady() + blurStabiliserProgram.IsReady();
}

bool MaskField::EnsureTargets(TargetSize wanted, bool* made) {
    // The leading :: picks the free function, which the member of the same name would otherwise
    // hide.
    const bool ok = ::EnsureTargets({&mask, &scratch, &stabilised.target[0], &stabilised.target[1]}, wanted,
                                    GL_RGBA16F, made);
    // A failure leaves 0 by 0, which Run must not divide by.
    size = ok ? wanted : TargetSize{};
    // `made` is read whatever the result, so it must point to a bool.
    if (*made)
        warm.Reset();
    return ok;
}

void MaskField::Run(const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV, float maskMode,
                    float lumaKey, float edgeSmooth, float frameDt, const SavedViewport& restore, MotionField* motion,
                    MotionSettings motionSettings) {
    // One field texel in uv: a width of 160 gives 0.00625.
    const float texelX = 1.0f / static_cast<float>(size.width);
    const float texelY = 1.0f / static_cast<float>(size.height);
    const bool fused = form == MaskFieldForm::Fused;
    bool motionDrawn = false;
    if (fused && motion) {
        // The motion pair is only borrowed here: its older half is drawn into while its newest is
        // read. False means nothing was drawn, so the pair must stay unflipped.
        motionDrawn = RunMaskMotionPass(mask, motion->NextTarget(), maskMotionProgram, quad, picture,
                                        motion->PreviousField(), maxU, maxV, texelX, texelY, maskMode, lumaKey,
                                        motionSettings.sens, MotionField::DecayUniform(motionSettings.decay, frameDt),
                                        motion->WarmUniform(), restore);
        // MotionField::Run advances by itself, so this call belongs to the fused draw alone; a
        // second flip in one frame would bring the old field back as the newest.
        if (motionDrawn)
            motion->Advance();
    }
    // Reached in the separate form, without a motion field, and when the combined pass refused.
    // The blur needs this frame's mask in each case.
    if (!motionDrawn)
        RunMaskPass(mask, maskProgram, quad, picture, maxU, maxV, texelX, texelY, maskMode, lumaKey, restore);

    // At "Edge_Smooth" 0 the field follows the picture at once.
    const float amin = edgeSmooth > 0.001f ? static_cast<float>(SmoothingFloor(edgeSmooth, frameDt)) : 1.0f;
    // Without the horizontal result the vertical pass would smooth whatever the scratch holds.
    const bool blurFused = fused && RunBlurAxis(scratch, mask, blurProgram, quad, 0.f, restore) &&
                           RunBlurStabiliserPass(stabilised.Next(), blurStabiliserProgram, quad,
                                                 scratch.GetTextureHandle(), stabilised.NewestTexture(), amin,
                                                 warm.Uniform(), restore);
    // The fused attempt only read the mask, so even if its horizontal half was drawn, the blur can
    // start again from the same input.
    if (!blurFused) {
        RunBlurPasses(mask, scratch, blurProgram, quad, restore);
        // RunBlurPasses has put the blurred field back into the mask target, so the mask texture
        // is the current input here.
        RunFieldStabiliserPass(stabilised.Next(), stabiliserProgram, quad, mask.GetTextureHandle(),
                               stabilised.NewestTexture(), amin, warm.Uniform(), restore);
    }
    // Flipped only after the draws: until then NewestTexture is still the previous field that they
    // read.
    stabilised.Flip();
    warm.CountDown();
    // Depends on the picture and the motion field's own history, not on the mask, so it can come
    // last.
    if (motion && !motionDrawn)
        motion->Run(quad, picture, maxU, maxV, motionSettings.sens, motionSettings.decay, frameDt, restore);
}

void MaskField::StartOver() {
    // The mask and scratch targets are left alone because Run redraws them before reading them.
    ClearTargets({&stabilised.target[0], &stabilised.target[1]});
    warm.Reset();
}

// Deletes GL objects, so the context must be current. The warm-up is not touched; EnsureTargets
// restarts it once the targets are made again.
void MaskField::Release() {
    maskProgram.FreeGLResources();
    blurProgram.FreeGLResources();
    stabiliserProgram.FreeGLResources();
    maskMotionProgram.FreeGLResources();
    blurStabiliserProgram.FreeGLResources();
    ReleaseTargets({&mask, &scratch, &stabilised.target[0], &stabilised.target[1]});
    size = TargetSize{};
}

// RunMaskMotionPass sets these same four uniforms by hand. A change to one has to be made in the
// other, or the two forms stop matching.
void RunMaskPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                 GLuint picture, float maxU, float maxV, float texelX, float texelY, float maskMode, float lumaKey,
                 const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "inputTexture", picture}},
        [&](ffglex::Shader& p) {
            p.Set("maxUV", maxU, maxV);
            p.Set("fieldTexel", texelX, texelY);
            p.Set("maskMode", maskMode);
            p.Set("lumaKey", lumaKey);
        },
        restore);
}

void RunBlurPasses(ffglex::Framebuffer& maskTarget, ffglex::Framebuffer& scratch, ffglex::Shader& program,
                   const ffglex::ScreenQuad& quad, const SavedViewport& restore) {
    // Without the horizontal result the vertical pass would overwrite the mask with whatever the scratch holds.
    if (!RunBlurAxis(scratch, maskTarget, program, quad, 0.f, restore))
        return;
    // Reads only the scratch, which leaves the mask target free to be overwritten.
    RunBlurAxis(maskTarget, scratch, program, quad, 1.f, restore);
}

// Target must be neither of the two textures read. Run meets this by drawing into one half of the
// pair while reading the other.
void RunFieldStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                            GLuint curTex, GLuint prevTex, float amin, float warm, const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "curTex", curTex}, {1, "prevTex", prevTex}},
        [&](ffglex::Shader& p) {
            p.Set("amin", amin);
            p.Set("warm", warm);
        },
        restore);
}

bool RunMaskMotionPass(ffglex::Framebuffer& maskTarget, ffglex::Framebuffer& motionTarget, ffglex::Shader& program,
                       const ffglex::ScreenQuad& quad, GLuint picture, GLuint prevMotion, float maxU, float maxV,
                       float texelX, float texelY, float maskMode, float lumaKey, float sens, float decay,
                       float motionWarm, const SavedViewport& restore) {
    // One viewport serves both attachments, so a 160 by 90 mask with an 80 by 45 motion target is
    // refused. The test comes before any GL state changes, so a refusal leaves nothing to undo.
    if (!maskTarget.IsValid() || !motionTarget.IsValid() || maskTarget.Width() != motionTarget.Width() ||
        maskTarget.Height() != motionTarget.Height() || !program.IsReady())
        return false;
    // The mask target lends its framebuffer for this one draw, with the motion field on the next attachment.
    ScopedViewportRestore restoreViewport(restore);
    ffglex::ScopedFBOBinding bindTarget(maskTarget.GetFBOHandle());
    // Declared after the framebuffer binding, so it is destroyed first, while the mask's
    // framebuffer is still bound. The 0 means no third attachment.
    ScopedExtraAttachments attach(motionTarget.GetTextureHandle(), 0);
    SetPassViewport(maskTarget.Width(), maskTarget.Height());
    ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
    ScopedPassTextures bindTextures(program, {{0, "inputTexture", picture}, {1, "prevTex", prevMotion}});
    program.Set("maxUV", maxU, maxV);
    program.Set("fieldTexel", texelX, texelY);
    program.Set("maskMode", maskMode);
    program.Set("lumaKey", lumaKey);
    program.Set("sens", sens);
    program.Set("decay", decay);
    program.Set("warm", motionWarm);
    quad.Draw();
    return true;
}

bool RunBlurStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                           GLuint scratch, GLuint prevTex, float amin, float warm, const SavedViewport& restore) {
    return RunFullscreenPass(
        target, program, quad, {{0, "src", scratch}, {1, "prevTex", prevTex}},
        [&](ffglex::Shader& p) {
            // Fixed to the vertical axis: the horizontal pass must already have filled `scratch`.
            p.Set("passIndex", 1.0f);
            p.Set("amin", amin);
            p.Set("warm", warm);
        },
        restore);
}
