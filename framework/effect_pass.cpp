// The effect pass: the composed effect program drawn with every analysis field bound, into the host's
// framebuffer, the scaled output or the debris picture.
#include "framework/fx_base.h"
#include "framework/reach_stencil.h"

FXBase::EffectTarget FXBase::RunEffectPass(const FrameContext& frame, const FrameParams& settings,
                                           ffglex::BuildBudget& builds) {
    EffectTarget target = EffectTarget::Direct;
    ffglex::Framebuffer* internal = nullptr;
    if (settings.DebrisOn() && debris.EnsureTargets(frame.work, frame.host.pictureFormat)) {
        target = EffectTarget::Debris;
        internal = &debris.Picture();
    } else if (frame.renderScale < 0.999f) {
        internal = scaledOutput.Target(frame.work, frame.host.pictureFormat);
        target = internal ? EffectTarget::Scaled : EffectTarget::Direct;
    }

    // The direct case keeps the host's framebuffer; the scope then rebinds what is already bound.
    GLint hostDraw = 0;
    if (!internal)
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &hostDraw);
    ScopedViewportRestore restoreViewport(frame.viewport);
    ffglex::ScopedFBOBinding bindTarget(internal ? internal->GetFBOHandle() : static_cast<GLuint>(hostDraw));
    if (internal) {
        SetPassViewport(internal->Width(), internal->Height());
        GLfloat previousClear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, previousClear);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
    }
    // A build specialised to the parameters draws when one is ready (chosen at the start of the frame); it gets
    // what the SDK gave the full program.
    ffglex::Shader* variant = frame.variant;
    ffglex::Shader& program = variant ? *variant : shader;
    // Where the inertia's low-pass ends at zero, a build without it draws the same picture for less.
    ffglex::Shader* still =
        frame.stillBody && frame.reachFormed && !reachStencil.ForcedOff() ? effectVariants.SelectWithoutInertia(builds)
                                                                           : nullptr;

    // Binds the program with every texture and uniform of the effect pass.
    auto prepare = [&](ffglex::Shader& p, ScopedPassTextures& textures, bool sendUniforms) {
        glUseProgram(p.GetGLID());
        if (sendUniforms)
            SendEffectUniforms(p);
        BindFrameFields(textures, frame.fields);
        p.SetInt("fxReachSkip", frame.reachFormed ? 1 : 0);
        // Named even without a history: the unit then holds no texture and reads as no motion, whereas a sampler
        // never set stays on unit 0 and would read the picture's red as motion.
        textures.Bind(kRevealFieldUnit, "revealField", inputStage.Reveal());
        history.Bind(textures, hostTime);
        stateMemory.Bind(textures);
        prePass.Bind(textures);
        if (internal)
            p.Set("resolution", static_cast<float>(internal->Width()), static_cast<float>(internal->Height()));
    };
    ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
    ScopedPassTextures textures(program);
    prepare(program, textures, variant != nullptr);
    // A sampler left without its binding would read whatever its unit holds, for a program the instances share
    // another instance's texture: no picture at all is the honest answer. An internal target is only cleared,
    // and reaches the host's framebuffer only through the passes the frame now skips.
    if (!textures.Complete())
        return EffectTarget::NotDrawn;
    ScopedPassTextures stillTextures(still ? *still : program);
    if (still) {
        prepare(*still, stillTextures, true);
        if (!stillTextures.Complete())
            still = nullptr;
        glUseProgram(program.GetGLID());
    }

    // Over a keyed subject most pixels are out of reach, and over a still body the low-pass ends at zero: the
    // stencil spares them the program, or its low-pass, which a software rasteriser otherwise runs in full even
    // where every pixel of a group returns at its first lines or skips a branch.
    struct StencilScope {
        ReachStencil& stencil;
        ~StencilScope() { stencil.End(); }
    } stencilScope{reachStencil};
    const bool skipOut = frame.reachFormed && settings.PersonScope();
    bool stencilled = false;
    if (skipOut || still) {
        const GLuint colour = internal ? internal->GetTextureHandle() : ReachStencil::BoundColourTexture();
        const TargetSize extent = internal ? TargetSize{internal->Width(), internal->Height()}
                                           : TargetSize{frame.viewport.x + frame.viewport.width,
                                                        frame.viewport.y + frame.viewport.height};
        stencilled = reachStencil.Begin(colour, extent);
        if (stencilled && still)
            reachStencil.Mark(quad, frame.fields.physDisp, true);
        if (stencilled && skipOut)
            reachStencil.Mark(quad, frame.fields.physDisp, false);
        reachStencil.DrawWhere(ReachStencil::kMoving);
    }

    OnBeforeDraw();
    quad.Draw();
    if (stencilled && still) {
        glUseProgram(still->GetGLID());
        reachStencil.DrawWhere(ReachStencil::kStill);
        quad.Draw();
        glUseProgram(program.GetGLID());
    }
    OnAfterDraw();
    return target;
}
