#pragma once
#include "framework/fullscreen_pass.h"

// Fills g (soft) and b (wide) of the mask target with blurs of its r: horizontally into the scratch, then
// vertically back into the mask target. texelX/texelY: one texel of the field.
void RunBlurPasses(ffglex::Framebuffer& maskTarget, ffglex::Framebuffer& scratch, ffglex::Shader& program,
                   const ffglex::ScreenQuad& quad, float texelX, float texelY, const SavedViewport& restore);
