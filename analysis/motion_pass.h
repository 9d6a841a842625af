#pragma once
#include "framework/fullscreen_pass.h"

// Measures this frame's motion from the picture against the previous motion field (prevTex) into target.
// sens: "Motion_Sens"; decay: DecayFactor of "Motion_Decay"; warm: 1 once prevTex holds a real frame.
void RunMotionPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                   GLuint picture, GLuint prevTex, float maxU, float maxV, float texelX, float texelY, float sens,
                   float decay, float warm, const SavedViewport& restore);
