#pragma once
#include "framework/fullscreen_pass.h"

// Compares this frame's stabilised input (curTex) with the previous one (prevTex) and fades the reveal
// history (histTex) into target. texelX/texelY: one texel of the stabilised input; maxU/maxV: the picture's part
// of it; thr: 0.14 - 0.11 * "Motion_Sens"; decay: DecayFactor of "Motion_Decay"; warm: 1 once both the reveal
// and the stabiliser are warm.
void RunRevealPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                   GLuint curTex, GLuint prevTex, GLuint histTex, float texelX, float texelY, float maxU, float maxV,
                   float thr, float decay, float warm, const SavedViewport& restore);
