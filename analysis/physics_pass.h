#pragma once
#include "framework/fullscreen_pass.h"

// How one physics step reaches its two targets. Both forms compute the same values from the same inputs.
enum class PhysicsStepForm {
    // One pass writes P into physicsTarget and V into velocityTarget (two colour attachments).
    SinglePass,
    // The plain form: the program runs twice, stage 0 writing V, stage 1 writing P.
    TwoPasses,
};

// Advances the body flow and the inertia spring by dt seconds. Both stages read this frame's mask field
// (fieldTex) and the previous step (physTex P, physVTex V); the new V goes into velocityTarget, the new P into
// physicsTarget. warm: 1 once physVTex carries a real previous signal; inertia: the "Inertia" parameter.
// The single pass needs both targets valid and of one size; otherwise the two passes run.
void RunPhysicsPasses(ffglex::Framebuffer& velocityTarget, ffglex::Framebuffer& physicsTarget,
                      ffglex::Shader& program, const ffglex::ScreenQuad& quad, GLuint fieldTex, GLuint physTex,
                      GLuint physVTex, float texelX, float texelY, float dt, float warm, float inertia,
                      const SavedViewport& restore, PhysicsStepForm form = PhysicsStepForm::SinglePass);
