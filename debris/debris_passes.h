#pragma once
// The debris passes of one frame: four simulation stages, the atlas refresh and the final render.
#include "debris/debris_material.h"
#include "framework/fullscreen_pass.h"

// The four stage textures of the particle state, one texel per piece.
struct DebrisStageTextures {
    GLuint s0, s1, s2, s3;
};

struct DebrisSimInputs {
    GLuint fxTex;                 // this frame's effect output (the debris picture)
    DebrisStageTextures state;    // read sides of the four stage pairs
    GLuint physTex, fieldTex, motionTex;  // physics field, mask field, motion field
    bool useMotion;               // without a motion field the mask field stands in for it
    float dt, seed, aspect;
    const DebrisMaterial* material;
    float collide, ground, amount, inertia;  // "Collide", "Ground", "Debris", "Inertia"
};

// Draws the four stage passes; stageTargets[k] is the write side of stage k (96 x 1, RGBA32F). Every stage
// gets the same inputs and uniforms apart from "stage", which keeps the four halves of a piece consistent.
void RunDebrisSimulation(ffglex::Framebuffer* const stageTargets[4], ffglex::Shader& program,
                         const ffglex::ScreenQuad& quad, const DebrisSimInputs& in, const SavedViewport& restore);

// Refreshes the atlas into atlasWrite from prevAtlas, capturing tiles of pieces born this frame from fxTex.
// newS0 and newS2 are the freshly written stage 0 and 2 textures.
void RunDebrisAtlasPass(ffglex::Framebuffer& atlasWrite, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                        GLuint fxTex, GLuint prevAtlas, GLuint newS0, GLuint newS2, float aspect,
                        const SavedViewport& restore);

// Draws the composite into the framebuffer bound now (the host's) at hostViewport; binds no framebuffer of
// its own. Leaves unit 0 active, no texture bound on units 0..5 and program 0. Expects blending off, so the
// composite replaces what the framebuffer held.
void RunDebrisRenderPass(ffglex::Shader& program, const ffglex::ScreenQuad& quad, GLuint fxTex, GLuint atlasTex,
                         const DebrisStageTextures& newState, float lastDt, float aspect, float ptime,
                         const DebrisMaterial& material, const SavedViewport& hostViewport);
