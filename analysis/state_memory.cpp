/*
 * Carries state between frames by drawing the effect's state program over a pair of targets that
 * swap after each run. Run settles the target size and the time step first, then iterates; Bind
 * offers the newest target to other programs and also to the state program itself, which gets its
 * previous state that way. A negative lastTime means no step has been taken yet, and the next Run
 * then starts from cleared targets.
 */
#include "analysis/state_memory.h"

#include <algorithm>

#include "analysis/facility_sizes.h"
#include "analysis/pre_pass.h"

namespace {
// A state gap longer than this is a pause, not a slow frame: the memory starts over.
constexpr double kStaleAfter = 1.0;
}  // namespace

void StateMemory::Configure(float targetScale, int runs) {
    enabled = true;
    scale = targetScale;
    iterations = runs;
}

bool StateMemory::CreatePrograms(const ffglqs::Plugin& effect, const ffglex::ShaderSource& source) {
    return !enabled || program.Compile(ffglex::ShaderSource(ffglqs::kEffectVertexShader, "<sdk vertex>"),
                                       effect.BuildFragmentSource(source));
}

void StateMemory::Run(ffglqs::Plugin& effect, const ffglex::ScreenQuad& quad, const FrameFields& fields,
                      const PrePass& pre, const SavedViewport& viewport, double now) {
    if (!enabled)
        return;
    const TargetSize wanted = facility_sizes::CappedViewportSize(viewport.width, viewport.height, scale);
    bool made = false;
    size = targets.Ensure(wanted, GL_RGBA16F, &made) ? wanted : TargetSize{};

    const double gap = now - lastTime;
    // The first step, time running backwards, a pause and newly made targets all start over. The
    // gap is of no use in these cases, so a nominal 1/60 s stands in for it.
    if (lastTime < 0.0 || gap < 0.0 || gap > kStaleAfter || made) {
        dt = 1.0f / 60.0f;
        if (!size.Empty())
            ClearTargets({&targets.target[0], &targets.target[1]});
    } else {
        // A gap of 0.5 s advances the state by only 1/15 s, and a repeated timestamp (gap 0) still
        // advances it by 1/240 s.
        dt = static_cast<float>(std::min(std::max(gap, 1.0 / 240.0), 1.0 / 15.0));
    }
    // Stored even when nothing is drawn below, so the next gap counts from this call.
    lastTime = now;

    if (size.Empty() || iterations <= 0 || !program.IsReady())
        return;

    ScopedViewportRestore restoreViewport(viewport);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        {
            // The bindings live in this inner scope so that they are undone before Flip swaps the
            // targets.
            ffglex::ScopedFBOBinding bindTarget(targets.Next().GetFBOHandle());
            SetPassViewport(size.width, size.height);
            ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
            program.SetInt("stateIter", iteration);
            effect.SendEffectUniforms(program);
            program.Set("resolution", static_cast<float>(viewport.width), static_cast<float>(viewport.height));
            ScopedPassTextures textures(program);
            BindFrameFields(textures, fields);
            // Reads the newest target while the draw writes the other one, so no texture is source
            // and destination at once.
            Bind(textures);
            pre.Bind(textures);
            quad.Draw();
        }
        // The next iteration reads what this one wrote.
        targets.Flip();
    }
}

void StateMemory::Bind(ScopedPassTextures& textures) const {
    if (!enabled || size.Empty() || !targets.Valid()) {
        // Named all the same, with nothing on the unit (see EchoHistory::Bind).
        textures.Bind(kStateUnit, "stateTex", 0);
        textures.Program().Set("stateTexel", 0.0f, 0.0f);
        textures.Program().Set("stateDt", 0.0f);
        return;
    }
    textures.Bind(kStateUnit, "stateTex", targets.NewestTexture());
    textures.Program().Set("stateTexel", 1.0f / static_cast<float>(size.width),
                           1.0f / static_cast<float>(size.height));
    // The whole frame's step, not divided by the iterations: four runs at 1/60 s each see 1/60.
    textures.Program().Set("stateDt", dt);
}

void StateMemory::Release() {
    program.FreeGLResources();
    targets.Release();
    size = TargetSize{};
    lastTime = -1.0;
}
