/*
 * Makes the reduced-size target and stretches it over the host viewport. CreatePrograms and a
 * non-null Target come before Blit; size stays empty when allocation fails.
 */
#include "framework/scaled_output.h"

#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"

bool ScaledOutput::CreatePrograms() { return ffglex::CompileInternalProgram(blitProgram, {&kBlitGLSL}); }

ffglex::Framebuffer* ScaledOutput::Target(TargetSize work, GLenum pictureFormat) {
    size = EnsureTargets({&target}, work, pictureFormat) ? work : TargetSize{};
    return size.Empty() ? nullptr : &target;
}

void ScaledOutput::Blit(const ffglex::ScreenQuad& quad, const SavedViewport& hostViewport) {
    // The quad fills whatever viewport is current, so the host's must be back first.
    hostViewport.Restore();
    ffglex::ScopedShaderBinding bindProgram(blitProgram.GetGLID());
    ScopedPassTextures textures(blitProgram, {{0, "src", target.GetTextureHandle()}});
    quad.Draw();
}

void ScaledOutput::Release() {
    blitProgram.FreeGLResources();
    target.Release();
    size = TargetSize{};
}
