#include "analysis/mask_field.h"

#include "analysis/field_size.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"

bool CompileMaskProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kMaskGLSL});
}

bool CompileBlurProgram(ffglex::Shader& program) { return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kBlurGLSL}); }

bool CompileFieldStabiliserProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kFieldStabiliserGLSL});
}

bool MaskField::CreatePrograms() {
    return CompileMaskProgram(maskProgram) && CompileBlurProgram(blurProgram) &&
           CompileFieldStabiliserProgram(stabiliserProgram);
}

int MaskField::ReadyPrograms() const {
    return maskProgram.IsReady() + blurProgram.IsReady() + stabiliserProgram.IsReady();
}

bool MaskField::EnsureTargets(TargetSize wanted, bool* made) {
    const bool ok = ::EnsureTargets({&mask, &scratch, &stabilised.target[0], &stabilised.target[1]}, wanted,
                                    GL_RGBA16F, made);
    size = ok ? wanted : TargetSize{};
    if (*made)
        warm.Reset();
    return ok;
}

void MaskField::Run(const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV, float maskMode,
                    float lumaKey, float edgeSmooth, float frameDt, const SavedViewport& restore) {
    const float texelX = 1.0f / static_cast<float>(size.width);
    const float texelY = 1.0f / static_cast<float>(size.height);
    RunMaskPass(mask, maskProgram, quad, picture, maxU, maxV, texelX, texelY, maskMode, lumaKey, restore);
    RunBlurPasses(mask, scratch, blurProgram, quad, restore);

    // At "Edge_Smooth" 0 the field follows the picture at once.
    const float amin = edgeSmooth > 0.001f ? static_cast<float>(SmoothingFloor(edgeSmooth, frameDt)) : 1.0f;
    RunFieldStabiliserPass(stabilised.Next(), stabiliserProgram, quad, mask.GetTextureHandle(),
                           stabilised.NewestTexture(), amin, warm.Uniform(), restore);
    stabilised.Flip();
    warm.CountDown();
}

void MaskField::StartOver() {
    ClearTargets({&stabilised.target[0], &stabilised.target[1]});
    warm.Reset();
}

void MaskField::Release() {
    maskProgram.FreeGLResources();
    blurProgram.FreeGLResources();
    stabiliserProgram.FreeGLResources();
    ReleaseTargets({&mask, &scratch, &stabilised.target[0], &stabilised.target[1]});
    size = TargetSize{};
}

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

namespace {
bool RunBlurAxis(ffglex::Framebuffer& target, ffglex::Framebuffer& source, ffglex::Shader& program,
                 const ffglex::ScreenQuad& quad, float passIndex, const SavedViewport& restore) {
    return RunFullscreenPass(
        target, program, quad, {{0, "src", source.GetTextureHandle()}},
        [&](ffglex::Shader& p) { p.Set("passIndex", passIndex); }, restore);
}
}  // namespace

void RunBlurPasses(ffglex::Framebuffer& maskTarget, ffglex::Framebuffer& scratch, ffglex::Shader& program,
                   const ffglex::ScreenQuad& quad, const SavedViewport& restore) {
    // Without the horizontal result the vertical pass would overwrite the mask with whatever the scratch holds.
    if (!RunBlurAxis(scratch, maskTarget, program, quad, 0.f, restore))
        return;
    RunBlurAxis(maskTarget, scratch, program, quad, 1.f, restore);
}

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
