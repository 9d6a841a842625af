// The effect pass: the composed effect program drawn with every analysis field bound.
#include <algorithm>
#include <cmath>

#include "framework/frame_rules.h"
#include "framework/fx_base.h"
#include "sdk/scoped.h"

void FXBase::AdvanceBeatClock(FrameContext& frame) {
    if (frame.beatAdvanced)
        return;
    const float phase = barPhase;
    barCounter = AdvanceBarCounter(barCounter, lastBarPhase, phase);
    lastBarPhase = phase;
    frame.beatClock = barCounter + phase;
    frame.beatAdvanced = true;
}

FXBase::EffectTarget FXBase::RunEffectPass(FrameContext& frame) {
    AdvanceBeatClock(frame);

    const float debrisAmount = ParamValue("Debris", 0.0f);
    const long material = std::lround(ParamValue("Material", 0.0f));
    EffectTarget target = EffectTarget::Direct;
    ffglex::Framebuffer* internal = nullptr;
    if (material != 0 && debrisAmount > 0.001f && EnsureDebrisTargets(frame.workWidth, frame.workHeight)) {
        target = EffectTarget::Debris;
        internal = &debrisPicture;
    } else if (frame.renderScale < 0.999f) {
        const TargetSize work{frame.workWidth, frame.workHeight};
        if (work != scaledSize || !scaledTarget.IsValid()) {
            scaledTarget.Release();
            scaledSize = scaledTarget.Allocate(work.width, work.height, GL_RGBA8) ? work : TargetSize{};
        }
        if (!scaledSize.Empty()) {
            target = EffectTarget::Scaled;
            internal = &scaledTarget;
        }
    }

    // The direct case keeps the host's framebuffer; the scope then rebinds what is already bound.
    GLint hostDraw = 0;
    if (!internal)
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &hostDraw);
    {
        ffglex::ScopedFBOBinding bindTarget(internal ? internal->GetFBOHandle() : static_cast<GLuint>(hostDraw));
        if (internal) {
            glViewport(0, 0, internal->Width(), internal->Height());
            GLfloat previousClear[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, previousClear);
            glClearColor(0.f, 0.f, 0.f, 0.f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
        }
        ffglex::ScopedShaderBinding bindProgram(shader.GetGLID());
        ffglex::ScopedSamplerActivation unit0(0);
        ffglex::Scoped2DTextureBinding bindPicture(frame.picture);
        shader.SetInt("inputTexture", 0);
        ffglex::ScopedSamplerActivation unit1(1);
        ffglex::Scoped2DTextureBinding bindField(stabField.NewestTexture());
        shader.SetInt("maskField", 1);

        if (motionEnabled) {
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, motionField.NewestTexture());
            shader.SetInt("motionField", 3);
        }
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, physics.NewestTexture());
        shader.SetInt("physField", 5);
        const bool revealBound = frameworkOwnsMotion && reveal.target[reveal.index].IsValid();
        glActiveTexture(GL_TEXTURE6);
        glBindTexture(GL_TEXTURE_2D, revealBound ? reveal.NewestTexture() : 0);
        // Named even without a history: unit 6 then holds no texture and reads as no motion, whereas a sampler
        // never set stays on unit 0 and would read the picture's red as motion.
        shader.SetInt("revealField", 6);
        BindFacilityTextures(shader, frame, stateEnabled, preEnabled);

        shader.Set("maxUV", frame.maxU, frame.maxV);
        shader.Set("fieldTexel", frame.texelX, frame.texelY);
        if (internal)
            shader.Set("resolution", static_cast<float>(internal->Width()), static_cast<float>(internal->Height()));
        shader.Set("beatClock", frame.beatClock);

        OnBeforeDraw();
        quad.Draw();
        OnAfterDraw();

        UnbindFacilityTextures(stateEnabled, preEnabled);
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE6);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (motionEnabled) {
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        // The scoped binding of unit 1 must be released on unit 1.
        glActiveTexture(GL_TEXTURE1);
    }
    frame.viewport.Restore();
    return target;
}

void FXBase::RunBlit(const FrameContext& frame) {
    frame.viewport.Restore();
    ffglex::ScopedShaderBinding bindProgram(blitProgram.GetGLID());
    ffglex::ScopedSamplerActivation unit0(0);
    ffglex::Scoped2DTextureBinding bindSource(scaledTarget.GetTextureHandle());
    blitProgram.SetInt("src", 0);
    quad.Draw();
}
