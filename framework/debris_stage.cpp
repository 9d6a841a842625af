// The debris branch of the frame: targets, the four simulation stages, the atlas and the final render.
#include <cmath>

#include "debris/debris_material.h"
#include "debris/debris_passes.h"
#include "framework/fx_base.h"

// Keeps the debris targets allocated and moves the pieces on by one frame. The first method must
// have succeeded before the second runs, since the passes use the targets without checking them.
// The four state textures and the atlas exist in two copies each, and debrisIndex names the copy
// that holds the last result. A frame reads that copy, writes the other, flips the index and
// renders from what was just written. A failed allocation returns false without recording the new
// size, so the next call tries again.
bool FXBase::EnsureDebrisTargets(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    const TargetSize wanted{width, height};
    if (wanted == debrisSize && debrisPicture.IsValid() && debrisState[0].Valid() && debrisState[1].Valid() &&
        debrisState[2].Valid() && debrisState[3].Valid() && debrisAtlas.Valid())
        return true;

    if (wanted != debrisSize || !debrisPicture.IsValid()) {
        debrisPicture.Release();
        if (!debrisPicture.Allocate(width, height, GL_RGBA8))
            return false;
    }
    // The pieces live in uv: a new picture size keeps them. A missing one (first use, or a partial failure
    // before) recreates and clears every state and atlas target, so no pass ever runs on a half set.
    bool complete = true;
    // Either side may be the next one read, so both are checked: four stages and the atlas, twice,
    // make ten targets.
    for (int side = 0; side < 2; ++side) {
        for (TargetPair& stage : debrisState)
            complete = complete && (stage.target[side].IsValid());
        complete = complete && debrisAtlas.target[side].IsValid();
    }
    if (!complete) {
        for (TargetPair& stage : debrisState)
            stage.Release();
        debrisAtlas.Release();
        bool made = true;
        for (int side = 0; side < 2 && made; ++side) {
            for (TargetPair& stage : debrisState)
                made = made && stage.target[side].Allocate(96, 1, GL_RGBA32F);
            made = made && debrisAtlas.target[side].Allocate(384, 256, GL_RGBA8);
        }
        if (!made) {
            for (TargetPair& stage : debrisState)
                stage.Release();
            debrisAtlas.Release();
            return false;
        }
        // Fresh textures hold undefined texels. Both sides are cleared because debrisIndex is not
        // reset here, so either may be read first.
        ClearTargets({&debrisState[0].target[0], &debrisState[1].target[0], &debrisState[2].target[0],
                      &debrisState[3].target[0], &debrisAtlas.target[0], &debrisState[0].target[1],
                      &debrisState[1].target[1], &debrisState[2].target[1], &debrisState[3].target[1],
                      &debrisAtlas.target[1]});
    }
    debrisSize = wanted;
    return true;
}

void FXBase::RunDebrisPasses(const FrameContext& frame) {
    const float aspect = debrisSize.height > 0
                             ? static_cast<float>(debrisSize.width) / static_cast<float>(debrisSize.height)
                             : 1.7778f;
    const float inertia = ParamValue("Inertia", 1.0f);
    // Wrapped at 4096 so that a small frameDt is not lost to float rounding after a long run.
    debrisTime = std::fmod(debrisTime + frameDt, 4096.0f);
    ++debrisFrame;
    // Stays between 1 and about 6164 and repeats after 9973 frames, so the float keeps its
    // fraction. Frame 2 gives 2 * 0.61803 + 1 = 2.23606.
    const float seed = static_cast<float>(debrisFrame % 9973) * 0.61803f + 1.0f;
    const int row = DebrisMaterialRow(static_cast<int>(std::lround(ParamValue("Material", 0.0f))), debrisMaterial);
    const DebrisMaterial& material = DebrisMaterialTable[row];

    const int read = debrisIndex;
    // Flips 0 to 1 and 1 to 0. A pass must not sample the texture it draws into, hence the
    // separate sides.
    const int write = debrisIndex ^ 1;
    DebrisSimInputs in{};
    in.fxTex = debrisPicture.GetTextureHandle();
    in.state = DebrisStageTextures{debrisState[0].target[read].GetTextureHandle(),
                                   debrisState[1].target[read].GetTextureHandle(),
                                   debrisState[2].target[read].GetTextureHandle(),
                                   debrisState[3].target[read].GetTextureHandle()};
    in.physTex = physics.NewestTexture();
    in.fieldTex = stabField.NewestTexture();
    // Without motion the slot still gets a texture, and useMotion tells the simulation which kind
    // it holds.
    in.motionTex = motionEnabled ? motionField.NewestTexture() : stabField.NewestTexture();
    in.useMotion = motionEnabled;
    in.dt = frameDt;
    in.seed = seed;
    in.aspect = aspect;
    in.material = &material;
    in.collide = ParamValue("Collide", 1.0f);
    in.ground = ParamValue("Ground", 1.0f);
    in.amount = ParamValue("Debris", 0.0f);
    in.inertia = inertia;
    ffglex::Framebuffer* const stages[4] = {&debrisState[0].target[write], &debrisState[1].target[write],
                                            &debrisState[2].target[write], &debrisState[3].target[write]};
    RunDebrisSimulation(stages, debrisSimProgram, quad, in, frame.viewport);

    // Must follow the simulation: it reads stages 0 and 2 as just written, together with the
    // previous atlas.
    RunDebrisAtlasPass(debrisAtlas.target[write], debrisAtlasProgram, quad, debrisPicture.GetTextureHandle(),
                       debrisAtlas.target[read].GetTextureHandle(), stages[0]->GetTextureHandle(),
                       stages[2]->GetTextureHandle(), aspect, frame.viewport);
    debrisIndex = write;
    // Each pair carries its own index, which has to agree with debrisIndex.
    for (TargetPair& stage : debrisState)
        stage.index = debrisIndex;
    debrisAtlas.index = debrisIndex;

    const DebrisStageTextures newState{stages[0]->GetTextureHandle(), debrisState[1].target[write].GetTextureHandle(),
                                       stages[2]->GetTextureHandle(), stages[3]->GetTextureHandle()};
    RunDebrisRenderPass(debrisRenderProgram, quad, debrisPicture.GetTextureHandle(),
                        debrisAtlas.target[write].GetTextureHandle(), newState, frameDt, aspect, debrisTime, material,
                        frame.viewport);
}
