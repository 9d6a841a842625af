// The effect pass: the composed effect program drawn with every analysis field bound, into the host's
// framebuffer, the scaled output or the debris picture.
#include "framework/fx_base.h"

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
        glViewport(0, 0, internal->Width(), internal->Height());
        GLfloat previousClear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, previousClear);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
    }
    // A build specialised to the parameters draws when one is ready; it gets what the SDK gave the full program.
    ffglex::Shader* variant = effectVariants.Select(builds);
    ffglex::Shader& program = variant ? *variant : shader;
    ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
    if (variant)
        SendEffectUniforms(program);
    ScopedPassTextures textures(program);
    BindFrameFields(textures, frame.fields);
    program.SetInt("fxReachSkip", frame.reachFormed ? 1 : 0);
    // Named even without a history: the unit then holds no texture and reads as no motion, whereas a sampler
    // never set stays on unit 0 and would read the picture's red as motion.
    textures.Bind(kRevealFieldUnit, "revealField", inputStage.Reveal());
    history.Bind(textures, hostTime);
    stateMemory.Bind(textures);
    prePass.Bind(textures);
    if (internal)
        program.Set("resolution", static_cast<float>(internal->Width()), static_cast<float>(internal->Height()));
    // A sampler left without its binding would read whatever its unit holds, for a program the instances share
    // another instance's texture: no picture at all is the honest answer. An internal target is only cleared,
    // and reaches the host's framebuffer only through the passes the frame now skips.
    if (!textures.Complete())
        return EffectTarget::NotDrawn;

    OnBeforeDraw();
    quad.Draw();
    OnAfterDraw();
    return target;
}
