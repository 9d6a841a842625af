#pragma once
#include "framework/fullscreen_pass.h"

// Advances the body flow and the inertia spring by dt seconds. Both stages read this frame's mask field
// (fieldTex) and the previous step (physTex P, physVTex V); stage 0 writes the new V into velocityTarget,
// stage 1 the new P into physicsTarget. warm: 1 once physVTex carries a real previous signal; inertia: the
// "Inertia" parameter.
void RunPhysicsPasses(ffglex::Framebuffer& velocityTarget, ffglex::Framebuffer& physicsTarget,
                      ffglex::Shader& program, const ffglex::ScreenQuad& quad, GLuint fieldTex, GLuint physTex,
                      GLuint physVTex, float texelX, float texelY, float dt, float warm, float inertia,
                      const SavedViewport& restore);
