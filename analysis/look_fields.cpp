#include "analysis/look_fields.h"

#include "analysis/scoped_attachments.h"

bool LookFields::CreatePrograms(const ffglqs::Plugin& effect, const ffglex::ShaderSource (&sources)[2],
                                LookParts reads) {
    readable = reads;
    warmedUp = false;
    const ffglex::ShaderSource vertex(ffglqs::kEffectVertexShader, "<sdk vertex>");
    for (int form = 0; form < 2; ++form) {
        if (!programs[form].Compile(vertex, effect.BuildFragmentSource(sources[form])))
            return false;
        // The slopes' second target is written at location 1; the SDK's "fragColor", declared without one, must
        // be the first.
        if (glGetFragDataLocation(programs[form].GetGLID(), "fragColor") != 0)
            return false;
    }
    return true;
}

void LookFields::Run(ffglqs::Plugin& effect, const ffglex::ScreenQuad& quad, const FrameFields& fields,
                     TargetSize field, LookParts parts, const SavedViewport& restore) {
    slopesFormed = false;
    studioFormed = false;
    // The instance's first frame forms every part the effect can read, wanted or not: a software rasteriser
    // generates a program's code at its first draw, which would otherwise stall the frame that switches a look on.
    // The code stays with the programs; the targets made only for that go on the next frame, so that an instance
    // whose looks stay off holds none of them (a VJ runs many instances). Programs another instance on this
    // context has drawn already have their code, so a second instance skips that and its first frame costs less.
    if (!warmedUp) {
        const bool cold = !programs[0].Drawn() || (readable.studio && !programs[1].Drawn());
        if (cold) {
            slopesAhead = readable.Any() && !parts.Any();
            tubesAhead = readable.studio && !parts.studio;
            parts = readable;
        }
        warmedUp = true;
    } else {
        if (slopesAhead && !parts.Any())
            ReleaseTargets({&slopes, &edges});
        if (tubesAhead && !parts.studio)
            ReleaseTargets({&tubeX, &tubeY});
        slopesAhead = tubesAhead = false;
    }
    if (!parts.Any())
        return;
    // Everything the library reads but the look fields themselves, which these passes write.
    FrameFields inputs = fields;
    inputs.lookField = inputs.lookEdgeField = inputs.tubeXField = inputs.tubeYField = 0;
    const LookMargin formed = LookMarginFor(field);
    inputs.lookMarginX = static_cast<float>(formed.x);
    inputs.lookMarginY = static_cast<float>(formed.y);

    auto draw = [&](ffglex::Shader& program, ffglex::Framebuffer& target, GLuint second, int part) {
        ScopedViewportRestore restoreViewport(restore);
        ffglex::ScopedFBOBinding bindTarget(target.GetFBOHandle());
        ScopedExtraAttachments attach(second, 0);
        SetPassViewport(target.Width(), target.Height());
        ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
        effect.SendEffectUniforms(program);
        program.SetInt("lookPart", part);
        ScopedPassTextures textures(program);
        BindFrameFields(textures, inputs);
        quad.Draw();
    };

    // Full float: the sums stand for the ones formed at each pixel from the field's own reads.
    if (programs[0].IsReady() && EnsureTargets({&slopes, &edges}, LookSlopesSize(field), GL_RGBA32F)) {
        margin = formed;
        draw(programs[0], slopes, edges.GetTextureHandle(), 0);
        programs[0].MarkDrawn();
        slopesFormed = true;
    }
    if (parts.studio && programs[1].IsReady() && EnsureTargets({&tubeX}, LookTubeXSize(field), GL_RG32F) &&
        EnsureTargets({&tubeY}, LookTubeYSize(field), GL_RG32F)) {
        draw(programs[1], tubeX, 0, 0);
        draw(programs[1], tubeY, 0, 1);
        programs[1].MarkDrawn();
        studioFormed = true;
    }
}

void LookFields::Publish(FrameFields& fields) const {
    fields.lookField = slopesFormed ? slopes.GetTextureHandle() : 0;
    fields.lookMarginX = static_cast<float>(margin.x);
    fields.lookMarginY = static_cast<float>(margin.y);
    fields.lookEdgeField = slopesFormed ? edges.GetTextureHandle() : 0;
    fields.tubeXField = studioFormed ? tubeX.GetTextureHandle() : 0;
    fields.tubeYField = studioFormed ? tubeY.GetTextureHandle() : 0;
}

void LookFields::Release() {
    warmedUp = false;
    slopesAhead = tubesAhead = false;
    for (ffglex::Shader& program : programs)
        program.FreeGLResources();
    ReleaseTargets({&slopes, &edges, &tubeX, &tubeY});
    slopesFormed = false;
    studioFormed = false;
}
