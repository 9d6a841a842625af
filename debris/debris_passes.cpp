/*
 * Draws the debris passes with GL: four simulation stages into the state textures, then the atlas
 * refresh, then the composite. The simulation reads last frame's state and writes the other side,
 * while the later passes read what it has just written, so the order is fixed. The passes keep no
 * state of their own; the caller owns the textures and decides which side is read.
 */
#include "debris/debris_passes.h"

#include <initializer_list>

void RunDebrisSimulation(ffglex::Framebuffer* const stageTargets[4], ffglex::Shader& program,
                         const ffglex::ScreenQuad& quad, const DebrisSimInputs& in, const SavedViewport& restore) {
    // With no motion field the sampler still gets a texture, the mask field, and useMotion = 0
    // tells the shader which case it has.
    const GLuint motion = in.useMotion ? in.motionTex : in.fieldTex;
    // in.state stays on the read side throughout, so no stage sees what an earlier one wrote this
    // frame. The targets must be other textures than those: GL leaves sampling a texture while
    // drawing into it undefined.
    for (int stage = 0; stage < 4; ++stage) {
        RunFullscreenPass(
            *stageTargets[stage], program, quad,
            {{0, "fxTex", in.fxTex},
             {1, "s0Tex", in.state.s0},
             {2, "s1Tex", in.state.s1},
             {3, "s2Tex", in.state.s2},
             {7, "s3Tex", in.state.s3},
             {4, "physTex", in.physTex},
             {5, "fieldTex", in.fieldTex},
             {6, "motionTex", motion}},
            [&](ffglex::Shader& p) {
                SendDebrisSimulationUniforms(p, *in.material, in.collide, in.ground, in.amount, in.inertia);
                p.Set("useMotion", in.useMotion ? 1.0f : 0.0f);
                p.Set("dt", in.dt);
                p.Set("seed", in.seed);
                p.Set("stage", static_cast<float>(stage));
                p.Set("aspect", in.aspect);
            },
            restore);
    }
}

void RunDebrisAtlasPass(ffglex::Framebuffer& atlasWrite, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                        GLuint fxTex, GLuint prevAtlas, GLuint newS0, GLuint newS2, float aspect,
                        const SavedViewport& restore) {
    // prevAtlas and atlasWrite must be the two different sides of the atlas, since one is sampled
    // while the other is drawn.
    RunFullscreenPass(
        atlasWrite, program, quad,
        {{0, "fxTex", fxTex}, {1, "prevAtlas", prevAtlas}, {2, "s0Tex", newS0}, {3, "s2Tex", newS2}},
        [&](ffglex::Shader& p) { p.Set("aspect", aspect); }, restore);
}

void RunDebrisRenderPass(ffglex::Shader& program, const ffglex::ScreenQuad& quad, GLuint fxTex, GLuint atlasTex,
                         const DebrisStageTextures& newState, float lastDt, float aspect, float ptime,
                         const DebrisMaterial& material, const SavedViewport& hostViewport) {
    // Leaves before any GL state is touched, so the bound framebuffer keeps its contents.
    if (!program.IsReady())
        return;
    // This pass has no target of its own to take a size from, so it sets the viewport itself.
    hostViewport.Restore();
    ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
    // A named list: ScopedPassTextures keeps the list and walks it again when it unbinds, so the backing array
    // must outlive the scope rather than the declaration statement.
    const std::initializer_list<PassTexture> textures = {{0, "fxTex", fxTex},
                                                         {1, "atlasTex", atlasTex},
                                                         {2, "s0Tex", newState.s0},
                                                         {3, "s1Tex", newState.s1},
                                                         {4, "s2Tex", newState.s2},
                                                         {5, "s3Tex", newState.s3}};
    // Declared after the program binding, so it is destroyed first: the textures are unbound
    // before the program is.
    ScopedPassTextures bindTextures(program, textures);
    SendDebrisRenderUniforms(program, material);
    program.Set("lastDt", lastDt);
    program.Set("aspect", aspect);
    program.Set("ptime", ptime);
    quad.Draw();
}
