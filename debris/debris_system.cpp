/*
 * Owns the debris programs and textures and runs one frame of them. EnsureTargets has to succeed,
 * and the effect's picture be drawn, before Run; Run then simulates from one side of the state
 * pairs into the other, refreshes the atlas, swaps the sides, fills the tile grid and draws the
 * composite. The full render program can draw any material. Where the driver compiles in the
 * background, a build with one material's values fixed in its source takes over once it is ready.
 */
#include "debris/debris_system.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "generated/embedded_glsl.h"
#include "sdk/background_compile.h"
#include "sdk/internal_program.h"

namespace {
constexpr int kPieces = 96;
constexpr TargetSize kStateSize{kPieces, 1};
// Neither this nor the state size follows the work size, so a new output size alone asks for the
// same state and atlas. The atlas does take the picture's format.
constexpr TargetSize kAtlasSize{384, 256};
}  // namespace

// Sets the row that Run falls back on when the option names no material.
void DebrisSystem::Configure(int row) { autoRow = std::min(std::max(row, 0), 9); }

bool CompileDebrisSimProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kDebrisHashGLSL, &kDebrisSimGLSL});
}

namespace {
// The version line has to stay first, as GLSL allows only comments and white space before it, and
// helper functions must come ahead of the code that calls them. The full program and the
// per-material builds share this list, which keeps their source the same apart from the fixed
// uniforms.
const ffglex::GLSLFile* const kRenderPieces[] = {&ffglex::kInternalVersionLine, &kSafeMathGLSL, &kDebrisHashGLSL,
                                                 &kDebrisPlaceGLSL, &kDebrisRenderGLSL};
}  // namespace

bool CompileDebrisRenderProgram(ffglex::Shader& program) {
    return program.Compile(ffglex::kInternalVertexShader, kRenderPieces, sizeof(kRenderPieces) / sizeof(kRenderPieces[0]));
}

// Builds the render source for one material by putting its values in place of the uniforms. For
// Water, mStretch becomes the constant 0.12 and mShape becomes 3. Uniforms that change from frame
// to frame, such as lastDt and ptime, are left as they are.
ffglex::ShaderSource DebrisRenderFor(const DebrisMaterial& material) {
    ffglex::ShaderSource source;
    for (const ffglex::GLSLFile* piece : kRenderPieces)
        source.Add(*piece);
    // The pieces are joined before the edits, so it does not matter which of them declares a
    // uniform.
    std::string text = source.Text();
    const struct {
        const char* name;
        float value;
    } floats[] = {{"mStretch", material.mStretch}, {"mExpand", material.mExpand}, {"mTwinkle", material.mTwinkle},
                  {"mAdditive", material.mAdditive}, {"mQuant", material.mQuant}, {"mFlutA", material.mFlutA},
                  {"mFlutW", material.mFlutW}, {"mLife", material.mLife}};
    for (const auto& f : floats)
        ffglex::FixUniform(text, "float", f.name, ffglex::FloatLiteral(f.value));
    // Kept out of the float list because an int uniform needs an integer literal.
    ffglex::FixUniform(text, "int", "mShape", std::to_string(material.mShape));
    source.ReplaceText(std::move(text));
    return source;
}

bool CompileDebrisTilesProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kDebrisPlaceGLSL, &kDebrisTilesGLSL});
}

// Rounds up, so a partly covered tile at the right or top edge still counts. With tiles of T
// pixels, a width of T gives (2T - 1) / T = 1 and a width of T + 1 gives 2T / T = 2.
TargetSize DebrisTileCount(TargetSize work) {
    return TargetSize{(work.width + kDebrisTilePixels - 1) / kDebrisTilePixels,
                      (work.height + kDebrisTilePixels - 1) / kDebrisTilePixels};
}

bool CompileDebrisAtlasProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kDebrisAtlasGLSL});
}

// Stops at the first program that fails, leaving the later ones uncompiled. The per-material
// builds are not started here; Run makes them as materials come into use.
bool DebrisSystem::CreatePrograms() {
    specialise = ffglex::DriverCompilesInBackground();
    return CompileDebrisSimProgram(simProgram) && CompileDebrisRenderProgram(renderProgram) &&
           CompileDebrisAtlasProgram(atlasProgram) && CompileDebrisTilesProgram(tilesProgram);
}

// Adds the four flags up to a count from 0 to 4. The per-material builds are left out, since the
// full render program stands in for them.
int DebrisSystem::ReadyPrograms() const {
    return simProgram.IsReady() + renderProgram.IsReady() + atlasProgram.IsReady() + tilesProgram.IsReady();
}

// Returns false for an empty work size before touching anything. The calls with :: reach the free
// function, which this method's name would otherwise hide. If the picture or tiles cannot be made,
// the state and atlas are left alone, so living pieces are kept.
bool DebrisSystem::EnsureTargets(TargetSize work, GLenum pictureFormat) {
    // The tiles are written every frame before they are read.
    if (work.Empty() || !::EnsureTargets({&picture}, work, pictureFormat) ||
        !::EnsureTargets({&tiles}, DebrisTileCount(work), GL_RGBA32UI))
        return false;
    // State and atlas are one group: a piece's state without its atlas tile (or the other way round) would draw
    // garbage, so either half missing makes both anew, cleared: every piece dead.
    bool stateMade = false, atlasMade = false;
    // A failure on the state skips the atlas call, and either failure leads to the release of
    // both. The next call that succeeds then makes both anew and clears them.
    if (!::EnsureTargets({&state[0].target[0], &state[0].target[1], &state[1].target[0], &state[1].target[1],
                          &state[2].target[0], &state[2].target[1], &state[3].target[0], &state[3].target[1]},
                         kStateSize, GL_RGBA32F, &stateMade) ||
        !::EnsureTargets({&atlas.target[0], &atlas.target[1]}, kAtlasSize, pictureFormat, &atlasMade)) {
        for (TargetPair& stage : state)
            stage.Release();
        atlas.Release();
        return false;
    }
    // Both sides are cleared because index is not reset here, so either side may be the one Run
    // reads next.
    if (stateMade || atlasMade)
        ClearTargets({&state[0].target[0], &state[1].target[0], &state[2].target[0], &state[3].target[0],
                      &atlas.target[0], &state[0].target[1], &state[1].target[1], &state[2].target[1],
                      &state[3].target[1], &atlas.target[1]});
    // Set only on success, so the aspect and tile count that Run derives from it match the targets
    // that exist.
    size = work;
    return true;
}

// Advances and draws one frame. The host's framebuffer must be bound for the final draw, and the
// picture must already hold this frame's effect output.
void DebrisSystem::Run(const ffglex::ScreenQuad& quad, const DebrisFrame& in, ffglex::BuildBudget& builds,
                       const SavedViewport& hostViewport) {
    // Falls back to about 16:9 when no size has been set, which avoids a division by zero.
    const float aspect =
        size.height > 0 ? static_cast<float>(size.width) / static_cast<float>(size.height) : 1.7778f;
    // Wrapping keeps the float fine enough for animation: just below 4096 its steps are about
    // 0.00024 s, and they would grow as time ran on.
    time = std::fmod(time + in.frameDt, 4096.0f);
    ++frame;
    // Gives each of 9973 successive frames its own seed, between 1 and about 6164. Frame 1 gives
    // 1.61803, and frame 9973 comes back to 1.
    const float seed = static_cast<float>(frame % 9973) * 0.61803f + 1.0f;
    const int row = DebrisMaterialRow(in.material, autoRow);
    const DebrisMaterial& material = DebrisMaterialTable[row];

    const int read = index;
    // Flips between 0 and 1, so what was written last frame is read in this one.
    const int write = index ^ 1;
    DebrisSimInputs sim{};
    sim.fxTex = picture.GetTextureHandle();
    sim.state = DebrisStageTextures{state[0].target[read].GetTextureHandle(), state[1].target[read].GetTextureHandle(),
                                    state[2].target[read].GetTextureHandle(), state[3].target[read].GetTextureHandle()};
    sim.physTex = in.physField;
    sim.fieldTex = in.maskField;
    sim.useMotion = in.motionField != 0;
    sim.motionTex = sim.useMotion ? in.motionField : in.maskField;
    sim.dt = in.frameDt;
    sim.seed = seed;
    sim.aspect = aspect;
    sim.material = &material;
    sim.collide = in.collide;
    sim.ground = in.ground;
    sim.amount = in.amount;
    sim.inertia = in.inertia;
    ffglex::Framebuffer* const stages[4] = {&state[0].target[write], &state[1].target[write],
                                            &state[2].target[write], &state[3].target[write]};
    RunDebrisSimulation(stages, simProgram, quad, sim, hostViewport);

    // Has to follow the simulation, because it finds the pieces born this frame in the stage 0 and
    // 2 textures just written.
    RunDebrisAtlasPass(atlas.target[write], atlasProgram, quad, picture.GetTextureHandle(),
                       atlas.target[read].GetTextureHandle(), stages[0]->GetTextureHandle(),
                       stages[2]->GetTextureHandle(), aspect, hostViewport);
    // Swapped only after the passes that read the old side. The passes below take their textures
    // through stages and write, so the swap does not affect them.
    index = write;
    for (TargetPair& stage : state)
        stage.index = index;
    atlas.index = index;

    const DebrisStageTextures written{stages[0]->GetTextureHandle(), stages[1]->GetTextureHandle(),
                                      stages[2]->GetTextureHandle(), stages[3]->GetTextureHandle()};
    // The render samples this grid, so it must be filled first, from the same state, time step and
    // aspect as the render gets.
    RunDebrisTilesPass(tiles, tilesProgram, quad, written, in.frameDt, aspect, material, hostViewport);
    // The material's own build draws once it is ready and the frame can pay its first draw; it draws exactly
    // what the full render draws for it. Builds are polled without waiting, those of other materials too, and
    // made only where the driver compiles in the background, a step per frame's budget.
    ffglex::Shader* render = &renderProgram;
    if (specialise) {
        // The false asks for a poll without waiting, so a build still compiling does not hold up
        // the frame.
        for (ffglex::Shader& other : renderBuilds)
            other.FinishBuild(false);
        ffglex::Shader& build = renderBuilds[row];
        // The source is put together inside the lambda, so that work is done only when the budget
        // runs it.
        if (build.State() == ffglex::Shader::BuildState::kNone)
            builds.Spend([&] { build.StartBuild(ffglex::kInternalVertexShader, DebrisRenderFor(material)); });
        // A separate test rather than an else, so a build started just above can also move on in
        // this frame if it needs a step and the budget allows.
        if (build.NeedsStep())
            builds.Spend([&] { build.AdvanceBuild(); });
        // Drawn() is tested first, so only the first draw takes from the budget; later frames use
        // the build at no charge. Until then, or if the build never becomes ready, the full
        // program draws.
        if (build.IsReady() && (build.Drawn() || builds.Take())) {
            build.MarkDrawn();
            render = &build;
        }
    }
    RunDebrisRenderPass(*render, quad, picture.GetTextureHandle(), atlas.target[write].GetTextureHandle(),
                        written, DebrisTiles{tiles.GetTextureHandle(), DebrisTileCount(size)}, in.frameDt, aspect,
                        time, material, hostViewport);
}

// Needs the GL context current. index, time and frame keep their values; the next EnsureTargets
// makes and clears both sides, so it does not matter where index stands. CreatePrograms must run
// again before the next frame.
void DebrisSystem::Release() {
    simProgram.FreeGLResources();
    renderProgram.FreeGLResources();
    atlasProgram.FreeGLResources();
    tilesProgram.FreeGLResources();
    for (ffglex::Shader& build : renderBuilds)
        build.FreeGLResources();
    picture.Release();
    tiles.Release();
    for (TargetPair& stage : state)
        stage.Release();
    atlas.Release();
    size = TargetSize{};
}

void RunDebrisSimulation(ffglex::Framebuffer* const stageTargets[4], ffglex::Shader& program,
                         const ffglex::ScreenQuad& quad, const DebrisSimInputs& in, const SavedViewport& restore) {
    const GLuint motion = in.useMotion ? in.motionTex : in.fieldTex;
    // The stage number and the target are all that differ between the four draws, so the stages
    // work from the same old state, seed and time step.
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
    RunFullscreenPass(
        atlasWrite, program, quad,
        {{0, "fxTex", fxTex}, {1, "prevAtlas", prevAtlas}, {2, "s0Tex", newS0}, {3, "s2Tex", newS2}},
        [&](ffglex::Shader& p) { p.Set("aspect", aspect); }, restore);
}

// Fills the grid that RunDebrisRenderPass reads as tileTex. The target is an unsigned integer
// texture (GL_RGBA32UI), so the shader must write unsigned values, and readers need an unsigned
// sampler without filtering.
void RunDebrisTilesPass(ffglex::Framebuffer& tilesTarget, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                        const DebrisStageTextures& newState, float lastDt, float aspect,
                        const DebrisMaterial& material, const SavedViewport& restore) {
    RunFullscreenPass(
        tilesTarget, program, quad,
        {{0, "s0Tex", newState.s0}, {1, "s1Tex", newState.s1}, {2, "s2Tex", newState.s2}, {3, "s3Tex", newState.s3}},
        [&](ffglex::Shader& p) {
            // Taken from the target itself, so the count sent always fits the grid being drawn.
            p.Set("tileCount", static_cast<float>(tilesTarget.Width()), static_cast<float>(tilesTarget.Height()));
            p.Set("lastDt", lastDt);
            p.Set("aspect", aspect);
            // Sent one by one, as this program takes just three of the render material's fields.
            // They must come from the same row as the render's, or the grid would describe other
            // pieces than those drawn.
            p.Set("mStretch", material.mStretch);
            p.Set("mExpand", material.mExpand);
            p.Set("mFlutA", material.mFlutA);
        },
        restore);
}

void RunDebrisRenderPass(ffglex::Shader& program, const ffglex::ScreenQuad& quad, GLuint fxTex, GLuint atlasTex,
                         const DebrisStageTextures& newState, const DebrisTiles& tiles, float lastDt, float aspect,
                         float ptime, const DebrisMaterial& material, const SavedViewport& hostViewport,
                         bool skipEmptyTiles) {
    // Checked before the viewport or any binding changes, so a program that is not ready leaves
    // the host's state and picture alone.
    if (!program.IsReady())
        return;
    hostViewport.Restore();
    // Uniforms go to the current program, so this binding comes before the calls below and lasts
    // until the draw is done.
    ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
    // A named list: ScopedPassTextures keeps the list and walks it again when it unbinds, so the backing array
    // must outlive the scope rather than the declaration statement.
    const std::initializer_list<PassTexture> textures = {{0, "fxTex", fxTex},
                                                         {1, "atlasTex", atlasTex},
                                                         {2, "s0Tex", newState.s0},
                                                         {3, "s1Tex", newState.s1},
                                                         {4, "s2Tex", newState.s2},
                                                         {5, "s3Tex", newState.s3},
                                                         {6, "tileTex", tiles.texture}};
    ScopedPassTextures bindTextures(program, textures);
    // Sent for a per-material build too, though its source already holds these values as
    // constants; the full program depends on them.
    SendDebrisRenderUniforms(program, material);
    // Must be the size of the grid in tiles.texture, which is why DebrisTiles carries the two
    // together.
    program.Set("tileCount", static_cast<float>(tiles.count.width), static_cast<float>(tiles.count.height));
    program.Set("lastDt", lastDt);
    program.Set("aspect", aspect);
    program.Set("ptime", ptime);
    program.SetInt("skipEmptyTiles", skipEmptyTiles ? 1 : 0);
    quad.Draw();
}
