/*
 * Runs one blur program twice with the mask target and the scratch trading places, so neither pass
 * samples the texture it draws into.
 */
#include "analysis/blur_pass.h"

namespace {
bool RunBlurAxis(ffglex::Framebuffer& target, ffglex::Framebuffer& source, ffglex::Shader& program,
                 const ffglex::ScreenQuad& quad, float dirX, float dirY, float passIndex,
                 const SavedViewport& restore) {
    return RunFullscreenPass(
        target, program, quad, {{0, "src", source.GetTextureHandle()}},
        [&](ffglex::Shader& p) {
            // One component is zero in each pass: a 480 x 270 field gives (1/480, 0), then (0,
            // 1/270).
            p.Set("dir", dirX, dirY);
            // 0 while the mask is read, 1 while the scratch is.
            p.Set("passIndex", passIndex);
        },
        restore);
}
}  // namespace

void RunBlurPasses(ffglex::Framebuffer& maskTarget, ffglex::Framebuffer& scratch, ffglex::Shader& program,
                   const ffglex::ScreenQuad& quad, float texelX, float texelY, const SavedViewport& restore) {
    // Without the horizontal result the vertical pass would overwrite the mask with whatever the scratch holds.
    if (!RunBlurAxis(scratch, maskTarget, program, quad, texelX, 0.f, 0.f, restore))
        return;
    RunBlurAxis(maskTarget, scratch, program, quad, 0.f, texelY, 1.f, restore);
}
