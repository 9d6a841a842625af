/*
 * Builds the reach field in three fullscreen passes: the first marks texels from the picture, mask
 * field and displacement, the second widens the marks along x, the third along y while carrying
 * the displacement through. All three programs share one GLSL source and differ by a stage define.
 * Field is current only after a Run that returned true.
 */
#include "analysis/reach_field.h"

#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"

namespace {

const ffglex::GLSLFile kStages[3] = {{"<reach stage>", "#define FX_REACH_STAGE 0\n"},
                                     {"<reach stage>", "#define FX_REACH_STAGE 1\n"},
                                     {"<reach stage>", "#define FX_REACH_STAGE 2\n"}};

}  // namespace

bool ReachField::CreatePrograms() {
    // The stage define goes ahead of the reach source, whose preprocessor conditions need to see
    // it.
    for (int stage = 0; stage < 3; ++stage)
        if (!ffglex::CompileInternalProgram(programs[stage], {&kSharedGLSL, &kStages[stage], &kReachFieldGLSL}))
            return false;
    return true;
}

bool ReachField::Run(const ffglex::ScreenQuad& quad, const FrameFields& fields, GLuint displacement,
                     TargetSize field, float inertia, bool studio, float aspect, bool still,
                     const SavedViewport& restore) {
    if (forcedOff)
        return false;
    // Marks are 0 or 1. Full floats keep the displacement's half floats exactly; no target of another stage has
    // that format at the field size.
    if (!EnsureTargets({&marks}, field, GL_RG8) || !EnsureTargets({&across}, field, GL_RGBA8) ||
        !EnsureTargets({&combined}, field, GL_RGBA32F))
        return false;
    auto common = [&](ffglex::Shader& p) {
        // The sign is dropped, so -0.5 and 0.5 give the same field.
        p.Set("inertia", inertia < 0.0f ? -inertia : inertia);
        p.Set("studio", studio ? 1.0f : 0.0f);
        p.Set("aspect", aspect);
        p.SetInt("disc", still ? 1 : 0);
        // Both slacks are 0 unless a test seam changed them.
        p.SetInt("slack", slack);
        p.SetInt("discSlack", discSlack);
    };
    // The && chain fixes the order and stops at the first pass that fails, since each later pass
    // samples the target written just before it.
    return RunFullscreenPass(marks, programs[0], quad,
                             {{0, "inputTexture", fields.picture},
                              {1, "maskField", fields.maskField},
                              {2, "dispTex", displacement}},
                             [&](ffglex::Shader& p) {
                                 // Only this stage samples the picture and the mask field, so it
                                 // alone is given maxUV.
                                 common(p);
                                 p.Set("maxUV", fields.maxU, fields.maxV);
                             },
                             restore) &&
           RunFullscreenPass(across, programs[1], quad, {{0, "marksTex", marks.GetTextureHandle()}}, common,
                             restore) &&
           RunFullscreenPass(combined, programs[2], quad,
                             {{0, "marksTex", across.GetTextureHandle()}, {1, "dispTex", displacement}}, common,
                             restore);
}

void ReachField::Release() {
    for (ffglex::Shader& program : programs)
        program.FreeGLResources();
    ReleaseTargets({&marks, &across, &combined});
}
