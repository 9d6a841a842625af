// The effect pass: the composed effect program drawn with every analysis field bound.
#include <algorithm>
#include <cmath>

#include "framework/frame_rules.h"
#include "framework/fx_base.h"
#include "framework/texture_units.h"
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
        ffglex::ScopedShaderBinding bindProgram(shader.GetGLID());
        ScopedPassTextures textures(shader);
        textures.Bind(kPictureUnit, "inputTexture", frame.picture);
        textures.Bind(kMaskFieldUnit, "maskField", stabField.NewestTexture());
        if (motionEnabled)
            textures.Bind(kMotionFieldUnit, "motionField", motionField.NewestTexture());
        textures.Bind(kPhysFieldUnit, "physField", physics.NewestTexture());
        const bool revealBound = frameworkOwnsMotion && reveal.target[reveal.index].IsValid();
        // Named even without a history: the unit then holds no texture and reads as no motion, whereas a sampler
        // never set stays on unit 0 and would read the picture's red as motion.
        textures.Bind(kRevealFieldUnit, "revealField", revealBound ? reveal.NewestTexture() : 0);
        BindFacilityTextures(textures, frame, stateEnabled, preEnabled);

        shader.Set("maxUV", frame.maxU, frame.maxV);
        shader.Set("fieldTexel", frame.texelX, frame.texelY);
        if (internal)
            shader.Set("resolution", static_cast<float>(internal->Width()), static_cast<float>(internal->Height()));
        shader.Set("beatClock", frame.beatClock);

        OnBeforeDraw();
        quad.Draw();
        OnAfterDraw();
    }
    return target;
}

void FXBase::RunBlit(const FrameContext& frame) {
    frame.viewport.Restore();
    ffglex::ScopedShaderBinding bindProgram(blitProgram.GetGLID());
    ScopedPassTextures textures(blitProgram, {{0, "src", scaledTarget.GetTextureHandle()}});
    quad.Draw();
}
