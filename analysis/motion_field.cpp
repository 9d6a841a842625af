/*
 * Keeps a pair of textures in which each frame's motion field is computed from the picture and the
 * field before it. MotionField::Run reads the newest half, draws into the other, then calls
 * Advance to swap them and count the warm-up down. Another pass can fill the field instead through
 * NextTarget and PreviousField, and then owes that one Advance itself.
 */
#include "analysis/motion_field.h"

#include "analysis/field_size.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"

bool CompileMotionProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kMotionGLSL});
}

bool MotionField::CreatePrograms() { return CompileMotionProgram(program); }

bool MotionField::EnsureTargets(TargetSize wanted, bool* made) {
    const bool ok = field.Ensure(wanted, GL_RGBA16F, made);
    size = ok ? wanted : TargetSize{};
    if (*made)
        warm.Reset();
    return ok;
}

// Shared by Run and the fused mask pass, so both fade the trail by the same factor.
float MotionField::DecayUniform(float decay, float frameDt) { return static_cast<float>(DecayFactor(decay, frameDt)); }

void MotionField::Run(const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV, float sens,
                      float decay, float frameDt, const SavedViewport& restore) {
    // Needs targets made first: a size of 0 by 0 would leave no texel step to compute.
    RunMotionPass(field.Next(), program, quad, picture, field.NewestTexture(), maxU, maxV,
                  1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height), sens,
                  DecayUniform(decay, frameDt), warm.Uniform(), restore);
    Advance();
}

void MotionField::StartOver() {
    // Clears both halves, as the pair's index is not reset here.
    ClearTargets({&field.target[0], &field.target[1]});
    warm.Reset();
}

void MotionField::Release() {
    program.FreeGLResources();
    field.Release();
    size = TargetSize{};
}

void RunMotionPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                   GLuint picture, GLuint prevTex, float maxU, float maxV, float texelX, float texelY, float sens,
                   float decay, float warm, const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "inputTexture", picture}, {1, "prevTex", prevTex}},
        [&](ffglex::Shader& p) {
            p.Set("maxUV", maxU, maxV);
            p.Set("fieldTexel", texelX, texelY);
            p.Set("sens", sens);
            p.Set("decay", decay);
            p.Set("warm", warm);
        },
        restore);
}
