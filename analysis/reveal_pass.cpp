/*
 * Draws one fullscreen pass that reads three textures from units 0 to 2 and keeps no state between
 * calls. histTex must not be target's own texture, because GL leaves reading a texture while
 * drawing into it undefined.
 */
#include "analysis/reveal_pass.h"

void RunRevealPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                   GLuint curTex, GLuint prevTex, GLuint histTex, float texelX, float texelY, float maxU, float maxV,
                   float thr, float decay, float warm, const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "curTex", curTex}, {1, "prevTex", prevTex}, {2, "histTex", histTex}},
        [&](ffglex::Shader& p) {
            p.Set("texel", texelX, texelY);
            p.Set("maxUV", maxU, maxV);
            p.Set("thr", thr);
            p.Set("decay", decay);
            p.Set("warm", warm);
        },
        restore);
}
