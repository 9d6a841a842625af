#pragma once
// Debris: 96 pieces that break away from the moving edges of the keyed subject, wear patches of the effect's
// picture and fall, bounce and tumble by their material. Each frame the effect draws into the debris picture;
// four simulation stages step the pieces, the atlas captures the patches of pieces born this frame, and the
// render draws picture and pieces together into the host's framebuffer.
#include "debris/debris_material.h"
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

// What the debris passes read of the frame.
struct DebrisFrame {
    GLuint physField = 0;
    GLuint maskField = 0;
    GLuint motionField = 0;   // 0 without a motion field: the mask field stands in for it
    float frameDt = 1.0f / 60.0f;
    int material = 0;         // the "Material" option index
    float amount = 0.0f;      // "Debris"
    float collide = 1.0f;     // "Collide"
    float ground = 1.0f;      // "Ground"
    float inertia = 1.0f;     // "Inertia"
};

class DebrisSystem {
public:
    DebrisSystem() = default;
    DebrisSystem(const DebrisSystem&) = delete;
    DebrisSystem& operator=(const DebrisSystem&) = delete;

    // The material row "Auto" stands for, 0..9.
    void Configure(int autoRow);
    int AutoRow() const { return autoRow; }
    // Simulation, render and atlas programs.
    bool CreatePrograms();
    // The picture at the work size, and the piece state and atlas, made and cleared once: the pieces live in
    // uv, so a new picture size keeps them. False while any of them is missing. pictureFormat: of the picture
    // and the atlas, which carry its colours to the host; a change of it makes the atlas anew, every piece dead.
    bool EnsureTargets(TargetSize work, GLenum pictureFormat);
    // The framebuffer the effect draws into when debris is on.
    ffglex::Framebuffer& Picture() { return picture; }
    const ffglex::Framebuffer& Picture() const { return picture; }
    // Steps the pieces and draws picture and pieces into the framebuffer bound now, at the host viewport. The
    // render draws with a build for the frame's material once one is ready (started when the budget allows).
    void Run(const ffglex::ScreenQuad& quad, const DebrisFrame& frame, ffglex::BuildBudget& builds,
             const SavedViewport& hostViewport);
    void Release();

    TargetSize Size() const { return size; }
    const TargetPair& State(int stage) const { return state[stage]; }
    const TargetPair& Atlas() const { return atlas; }
    int Index() const { return index; }
    float Time() const { return time; }
    int Frame() const { return frame; }
    int ReadyPrograms() const;
    // Test seam: the full render draws every frame, never a material's build. A build draws within 1e-4 of the
    // full render, not to the bit, so two instances compared to the bit must not take theirs up on different
    // frames, as the driver's background compile may have them do.
    void KeepToTheFullRenderForTest() { specialise = false; }
    // Tiles of the picture, each the pieces it has to look at.
    const ffglex::Framebuffer& Tiles() const { return tiles; }

private:
    int autoRow = 0;
    ffglex::Shader simProgram;
    ffglex::Shader renderProgram;
    // The render with every material uniform fixed, one build per material row: a software rasteriser runs
    // every shape's code for every piece it walks unless the other shapes are compiled out.
    ffglex::Shader renderBuilds[10];
    bool specialise = false;   // builds are made: the driver compiles in the background
    ffglex::Shader atlasProgram;
    ffglex::Shader tilesProgram;
    ffglex::Framebuffer picture;
    ffglex::Framebuffer tiles;
    TargetPair state[4];
    TargetPair atlas;
    int index = 0;
    TargetSize size;
    float time = 0.0f;
    int frame = 0;
};

// The passes one by one, for the system and for tests that drive a pass on chosen inputs.

bool CompileDebrisSimProgram(ffglex::Shader& program);
bool CompileDebrisRenderProgram(ffglex::Shader& program);
bool CompileDebrisAtlasProgram(ffglex::Shader& program);
bool CompileDebrisTilesProgram(ffglex::Shader& program);
// The render's text with every material uniform fixed to this material's value.
ffglex::ShaderSource DebrisRenderFor(const DebrisMaterial& material);

// Work pixels per side of a tile; the tile grid covers the picture in whole tiles.
constexpr int kDebrisTilePixels = 16;
TargetSize DebrisTileCount(TargetSize work);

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

// Marks in tilesTarget (RGBA32UI, one texel per tile) which pieces of newState each tile has to look at.
void RunDebrisTilesPass(ffglex::Framebuffer& tilesTarget, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                        const DebrisStageTextures& newState, float lastDt, float aspect,
                        const DebrisMaterial& material, const SavedViewport& restore);

// The tiles a render reads: the texture RunDebrisTilesPass filled and its grid.
struct DebrisTiles {
    GLuint texture;
    TargetSize count;
};

// Draws the composite into the framebuffer bound now (the host's) at hostViewport; binds no framebuffer of
// its own. Leaves unit 0 active, no texture bound on units 0..6 and program 0. Expects blending off, so the
// composite replaces what the framebuffer held.
// skipEmptyTiles: a pixel whose tile lists no piece takes the effect output at once, as the full composite
// gives it there (the same picture, without the render's cost where no piece can show); false runs the whole
// render at every pixel, the form the tests hold the first to.
void RunDebrisRenderPass(ffglex::Shader& program, const ffglex::ScreenQuad& quad, GLuint fxTex, GLuint atlasTex,
                         const DebrisStageTextures& newState, const DebrisTiles& tiles, float lastDt, float aspect,
                         float ptime, const DebrisMaterial& material, const SavedViewport& hostViewport,
                         bool skipEmptyTiles = true);
