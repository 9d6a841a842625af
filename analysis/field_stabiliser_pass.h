#pragma once
#include "framework/fullscreen_pass.h"

// Smooths this frame's blurred field (curTex) against the previous stabilised one (prevTex) into target.
// amin: smoothing floor (1 copies curTex); warm: 1 once prevTex holds a real previous field.
void RunFieldStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                            GLuint curTex, GLuint prevTex, float amin, float warm, const SavedViewport& restore);
