#pragma once
#include "framework/fullscreen_pass.h"

// Keys and downsamples the frame's picture into the mask target (r coverage, a luminance). maxU/maxV is the
// visible part of the host texture, texelX/texelY one texel of the target. maskMode: 0 alpha, 1 luma key,
// 2 full frame.
void RunMaskPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                 GLuint picture, float maxU, float maxV, float texelX, float texelY, float maskMode, float lumaKey,
                 const SavedViewport& restore);
