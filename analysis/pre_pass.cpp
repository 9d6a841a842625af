/*
 * Renders one extra program of the effect into a private target ahead of the passes that sample
 * it. Run sizes the target on each call and keeps the outcome in size; an empty size tells Bind
 * that there is nothing to offer. Configure has to come before CreatePrograms, since a pass that
 * is not enabled compiles nothing and still reports success.
 */
#include "analysis/pre_pass.h"

#include "analysis/facility_sizes.h"

void PrePass::Configure(float targetScale, double budget, int width, int height) {
    enabled = true;
    scale = targetScale;
    pixelBudget = budget;
    fixedWidth = width;
    fixedHeight = height;
}

bool PrePass::CreatePrograms(const ffglqs::Plugin& effect, const ffglex::ShaderSource& source) {
    return !enabled || program.Compile(ffglex::ShaderSource(ffglqs::kEffectVertexShader, "<sdk vertex>"),
                                       effect.BuildFragmentSource(source));
}

void PrePass::Run(ffglqs::Plugin& effect, const ffglex::ScreenQuad& quad, const FrameFields& fields, TargetSize work,
                  int workHeightUnclamped, const SavedViewport& viewport) {
    if (!enabled)
        return;
    const TargetSize wanted = facility_sizes::PreTargetSize(work.width, work.height, workHeightUnclamped, scale,
                                                            pixelBudget, fixedWidth, fixedHeight);
    const GLenum format = fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
    // A failed allocation leaves size empty, so this frame draws nothing and Bind hands out zeros.
    size = EnsureTargets({&target}, wanted, format) ? wanted : TargetSize{};
    if (size.Empty() || !program.IsReady())
        return;

    ScopedViewportRestore restoreViewport(viewport);
    ffglex::ScopedFBOBinding bindTarget(target.GetFBOHandle());
    SetPassViewport(size.width, size.height);
    ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
    effect.SendEffectUniforms(program);
    // resolution carries the work size although the viewport is the target's. With work at
    // 1920x1080 and a target of 960x540, the program sees 1920x1080 here and 1/960, 1/540 in
    // preTexel.
    program.Set("resolution", static_cast<float>(work.width), static_cast<float>(work.height));
    ScopedPassTextures textures(program);
    BindFrameFields(textures, fields);
    program.Set("preTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
    quad.Draw();
}

void PrePass::Bind(ScopedPassTextures& textures) const {
    if (!enabled || size.Empty() || !target.IsValid()) {
        // Named all the same, with nothing on the unit (see EchoHistory::Bind).
        textures.Bind(kPreUnit, "preTex", 0);
        textures.Program().Set("preTexel", 0.0f, 0.0f);
        return;
    }
    textures.Bind(kPreUnit, "preTex", target.GetTextureHandle());
    textures.Program().Set("preTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
}

void PrePass::Release() {
    program.FreeGLResources();
    target.Release();
    // Keeps Bind on its zero branch until Run has made the target again.
    size = TargetSize{};
}
