/*
 * Draws one step of the motion measurement, with the picture on unit 0 and the previous motion
 * field on unit 1; `target` must be another texture than prevTex, since the draw reads one while
 * writing the other.
 */
#include "analysis/motion_pass.h"

void RunMotionPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                   GLuint picture, GLuint prevTex, float maxU, float maxV, float texelX, float texelY, float sens,
                   float decay, float warm, const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "inputTexture", picture}, {1, "prevTex", prevTex}},
        [&](ffglex::Shader& p) {
            p.Set("maxUV", maxU, maxV);
            p.Set("fieldTexel", texelX, texelY);
            p.Set("sens", sens);
            p.Set("decay", decay);
            p.Set("warm", warm);
        },
        restore);
}
