/*
 * Keys the picture into the mask target with one full-screen draw, the picture on unit 0 as
 * "inputTexture" and the keying settings and texel size sent as uniforms through the callback.
 */
#include "analysis/mask_pass.h"

void RunMaskPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                 GLuint picture, float maxU, float maxV, float texelX, float texelY, float maskMode, float lumaKey,
                 const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "inputTexture", picture}},
        [&](ffglex::Shader& p) {
            p.Set("maxUV", maxU, maxV);
            p.Set("fieldTexel", texelX, texelY);
            p.Set("maskMode", maskMode);
            p.Set("lumaKey", lumaKey);
        },
        restore);
}
