/*
 * Draws one full-screen blend of two fields; target must own neither texture, since GL leaves
 * reading the texture being drawn undefined.
 */
#include "analysis/field_stabiliser_pass.h"

void RunFieldStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                            GLuint curTex, GLuint prevTex, float amin, float warm, const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "curTex", curTex}, {1, "prevTex", prevTex}},
        [&](ffglex::Shader& p) {
            p.Set("amin", amin);
            p.Set("warm", warm);
        },
        restore);
}
