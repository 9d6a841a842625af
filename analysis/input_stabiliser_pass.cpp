/*
 * Draws one smoothing step and keeps no state: the caller holds the history between frames.
 */
#include "analysis/input_stabiliser_pass.h"

void RunInputStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                            GLuint inputTex, GLuint prevTex, float maxU, float maxV, float amin, float warm,
                            const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "inputTexture", inputTex}, {1, "prevTex", prevTex}},
        [&](ffglex::Shader& p) {
            p.Set("maxUV", maxU, maxV);
            // With "Edge_Smooth" 0.8 at 60 frames per second, SmoothingFloor gives 1 - 0.72 =
            // 0.28.
            p.Set("amin", amin);
            p.Set("warm", warm);
        },
        restore);
}
