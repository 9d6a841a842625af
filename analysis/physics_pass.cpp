#include "analysis/physics_pass.h"

void RunPhysicsPasses(ffglex::Framebuffer& velocityTarget, ffglex::Framebuffer& physicsTarget,
                      ffglex::Shader& program, const ffglex::ScreenQuad& quad, GLuint fieldTex, GLuint physTex,
                      GLuint physVTex, float texelX, float texelY, float dt, float warm, float inertia,
                      const SavedViewport& restore) {
    // One pass writes one target and the step has two outputs, so the program runs twice on the same inputs;
    // stage 1 must read the previous V, not the one stage 0 just wrote.
    const float stages[2] = {0.f, 1.f};
    ffglex::Framebuffer* targets[2] = {&velocityTarget, &physicsTarget};
    for (int i = 0; i < 2; ++i) {
        RunFullscreenPass(
            *targets[i], program, quad,
            {{0, "fieldTex", fieldTex}, {1, "physTex", physTex}, {2, "physVTex", physVTex}},
            [&](ffglex::Shader& p) {
                p.Set("fieldTexel", texelX, texelY);
                p.Set("dt", dt);
                p.Set("warm", warm);
                p.Set("inertia", inertia);
                p.Set("stage", stages[i]);
            },
            restore);
    }
}
