// The frame: measure the input, run the facilities, draw the effect, bring internal results to the host.
#include <algorithm>
#include <climits>
#include <cmath>

#include "analysis/blur_pass.h"
#include "analysis/field_size.h"
#include "analysis/field_stabiliser_pass.h"
#include "analysis/input_stabiliser_pass.h"
#include "analysis/mask_pass.h"
#include "analysis/motion_pass.h"
#include "analysis/physics_pass.h"
#include "analysis/reveal_pass.h"
#include "diagnostics/pass_timers.h"
#include "framework/frame_rules.h"
#include "framework/fx_base.h"

FFResult FXBase::Render(const ffgl::ProcessOpenGL& hostFrame) {
    if (hostFrame.numInputTextures == 0 || hostFrame.inputTextures == nullptr ||
        hostFrame.inputTextures[0] == nullptr)
        return FF_FAIL;
    const ffgl::Texture& input = *hostFrame.inputTextures[0];
    // A texture without a name or a picture cannot be sampled: refuse it like a missing one.
    if (input.handle == 0 || input.width == 0 || input.height == 0)
        return FF_FAIL;

    if (!AllocateFieldTargets(kFieldWidth, FieldHeightFor(currentViewport.width, currentViewport.height)))
        return FF_FAIL;

    FrameContext frame;
    frame.input = &input;
    frame.picture = input.handle;
    // A host that reports an allocated size below the picture gets the picture's size, here and wherever the
    // allocated size is used.
    const uint32_t allocatedWidth = std::max(input.hardwareWidth, input.width);
    const uint32_t allocatedHeight = std::max(input.hardwareHeight, input.height);
    frame.maxU = static_cast<float>(input.width) / static_cast<float>(allocatedWidth);
    frame.maxV = static_cast<float>(input.height) / static_cast<float>(allocatedHeight);
    // Sizes no texture can have stay representable; allocating at them fails and the pass skips.
    frame.allocatedWidth = static_cast<int>(std::min<uint32_t>(allocatedWidth, INT_MAX));
    frame.allocatedHeight = static_cast<int>(std::min<uint32_t>(allocatedHeight, INT_MAX));
    frame.texelX = 1.0f / static_cast<float>(fieldWidth);
    frame.texelY = 1.0f / static_cast<float>(fieldHeight);
    frame.maskMode = ParamValue("Mask_Source", 0.0f);
    if (const ffglqs::Param* scope = GetParam("Scope"); scope && scope->GetValue() < 0.5f)
        frame.maskMode = 2.0f;
    frame.lumaKey = ParamValue("Luma_Key", 0.12f);

    frame.viewport = SavedViewport::Current();
    PerfFrameBegin();
    frame.renderScale = RenderScaleFor(std::lround(ParamValue("Render_Scale", 0.0f)), frame.viewport.width,
                                       frame.viewport.height);
    frame.workHeightUnclamped = WorkSideUnclamped(frame.viewport.height, frame.renderScale);
    frame.workWidth = WorkSide(frame.viewport.width, frame.renderScale);
    frame.workHeight = WorkSide(frame.viewport.height, frame.renderScale);

    passTimers.Begin(kPassStab);
    RunInputStage(frame);

    passTimers.Begin(kPassFields);
    RunFieldPasses(frame);
    RunMotionField(frame);
    UpdateFrameDt();
    RunPhysics(frame);
    frame.viewport.Restore();
    OnFieldsReady();

    passTimers.Begin(kPassHist);
    RunHistoryCapture(frame);
    passTimers.Begin(kPassPre);
    RunPrePass(frame);
    passTimers.Begin(kPassState);
    RunStatePasses(frame);

    passTimers.Begin(kPassMain);
    const EffectTarget drawn = RunEffectPass(frame);

    passTimers.Begin(kPassBlit);
    if (drawn == EffectTarget::Scaled)
        RunBlit(frame);

    passTimers.Begin(kPassDebris);
    if (drawn == EffectTarget::Debris)
        RunDebrisPasses(frame);

    passTimers.Report();
    PerfFrameEnd(frame.viewport.width, frame.viewport.height, frame.renderScale);
    return FF_SUCCESS;
}

bool FXBase::RevealRequested() const {
    return frameworkOwnsMotion && ParamValue("Motion_Mode", 0.0f) > 0.5f && ParamValue("Motion", 1.0f) > 0.001f;
}

// ---------------------------------------------------------------------------------------------------------
// Field allocation and analysis passes

bool FXBase::AllocateFieldTargets(int width, int height) {
    const bool complete = maskTarget.IsValid() && blurScratch.IsValid() && stabField.Valid() &&
                          (!motionEnabled || motionField.Valid()) && physics.Valid() && physicsVelocity.Valid();
    if (fieldWidth == width && fieldHeight == height && complete)
        return true;

    // Until every target exists the recorded size stays empty, so the next frame runs the whole step again.
    fieldWidth = 0;
    fieldHeight = 0;
    maskTarget.Release();
    blurScratch.Release();
    if (!maskTarget.Allocate(width, height, GL_RGBA16F) || !blurScratch.Allocate(width, height, GL_RGBA16F) ||
        !stabField.Allocate(width, height, GL_RGBA16F))
        return false;
    stabFieldWarm.Reset();

    if (motionEnabled) {
        if (!motionField.Allocate(width, height, GL_RGBA16F))
            return false;
        ClearTargets({&motionField.target[0], &motionField.target[1]});
        motionWarm.Reset();
    }
    if (!physics.Allocate(width, height, GL_RGBA16F) || !physicsVelocity.Allocate(width, height, GL_RGBA16F))
        return false;
    ClearTargets({&physics.target[0], &physics.target[1], &physicsVelocity.target[0], &physicsVelocity.target[1]});
    physicsWarm.Reset();
    lastHostTime = -1.0;

    fieldWidth = width;
    fieldHeight = height;
    return true;
}

void FXBase::RunFieldPasses(const FrameContext& frame) {
    RunMaskPass(maskTarget, maskProgram, quad, frame.picture, frame.maxU, frame.maxV, frame.texelX, frame.texelY,
                frame.maskMode, frame.lumaKey, frame.viewport);
    RunBlurPasses(maskTarget, blurScratch, blurProgram, quad, frame.texelX, frame.texelY, frame.viewport);

    const float edgeSmooth = ParamValue("Edge_Smooth", 0.8f);
    const float amin = edgeSmooth > 0.001f ? static_cast<float>(SmoothingFloor(edgeSmooth, frameDt)) : 1.0f;
    RunFieldStabiliserPass(stabField.Next(), fieldStabProgram, quad, maskTarget.GetTextureHandle(),
                           stabField.NewestTexture(), amin, stabFieldWarm.Uniform(), frame.viewport);
    stabField.Flip();
    stabFieldWarm.CountDown();
}

void FXBase::RunMotionField(const FrameContext& frame) {
    if (!motionEnabled)
        return;
    const float sens = ParamValue("Motion_Sens", 0.5f);
    const float decay = static_cast<float>(DecayFactor(ParamValue("Motion_Decay", 0.9f), frameDt));
    RunMotionPass(motionField.Next(), motionProgram, quad, frame.picture, motionField.NewestTexture(), frame.maxU,
                  frame.maxV, frame.texelX, frame.texelY, sens, decay, motionWarm.Uniform(), frame.viewport);
    motionField.Flip();
    motionWarm.CountDown();
}

void FXBase::UpdateFrameDt() {
    frameDt = NextFrameDt(lastHostTime, hostTime);
    lastHostTime = hostTime;
}

void FXBase::RunPhysics(const FrameContext& frame) {
    const float inertia = ParamValue("Inertia", 1.0f);
    // Both stages read P[index] and V[index]; the shared index flips once after both.
    RunPhysicsPasses(physicsVelocity.Next(), physics.Next(), physicsProgram, quad, stabField.NewestTexture(),
                     physics.NewestTexture(), physicsVelocity.NewestTexture(), frame.texelX, frame.texelY, frameDt,
                     physicsWarm.Uniform(), inertia, frame.viewport);
    physics.Flip();
    physicsVelocity.index = physics.index;
    physicsWarm.CountDown();
}

// ---------------------------------------------------------------------------------------------------------
// Input stabiliser and reveal history

bool FXBase::EnsureInputStageTargets(int width, int height) {
    const TargetSize wanted{width, height};
    const bool complete = stabInput.Valid() && (!frameworkOwnsMotion || reveal.Valid());
    if (wanted == stabInputSize && complete)
        return true;

    stabInput.target[0].Release();
    const bool first = stabInput.target[0].Allocate(width, height, GL_RGBA8);
    stabInput.target[1].Release();
    const bool second = first && stabInput.target[1].Allocate(width, height, GL_RGBA8);
    bool revealMade = true;
    if (frameworkOwnsMotion) {
        reveal.Release();
        revealMade = second && reveal.target[0].Allocate(width, height, GL_RGBA8) &&
                     reveal.target[1].Allocate(width, height, GL_RGBA8);
        // The reveal history is read from its first frame on: start it empty rather than undefined.
        if (revealMade)
            ClearTargets({&reveal.target[0], &reveal.target[1]});
    }
    stabInputSize = wanted;
    stabInputWarm.Reset();
    revealWarm.Reset();
    if (first && second && revealMade)
        return true;
    // Nothing half made may outlive the frame: the effect pass binds a reveal target whenever one exists, and
    // a target that was never cleared or drawn holds whatever memory the driver handed out.
    stabInput.Release();
    reveal.Release();
    return false;
}

void FXBase::RunInputStage(FrameContext& frame) {
    const bool personScope = ParamValue("Scope", 1.0f) >= 0.5f;
    const float edgeSmooth = ParamValue("Edge_Smooth", 0.8f);
    const bool revealOn = RevealRequested();
    if (!((personScope && edgeSmooth > 0.001f) || revealOn)) {
        inputStabWasActive = false;
        revealWasActive = false;
        return;
    }
    if (!inputStabWasActive) {
        stabInputWarm.Reset();
        revealWarm.Reset();
    }
    if (revealOn && !revealWasActive)
        revealWarm.Reset();
    inputStabWasActive = true;
    revealWasActive = revealOn;

    // The copy keeps the host texture's layout: its allocated size, as guarded for maxUV.
    const ffgl::Texture& input = *frame.input;
    int width = frame.allocatedWidth;
    int height = frame.allocatedHeight;
    if (frame.renderScale < 0.999f) {
        width = std::min(width, frame.workWidth);
        height = std::min(height, frame.workHeight);
    }
    if (!EnsureInputStageTargets(width, height))
        return;

    const float amin = static_cast<float>(SmoothingFloor(edgeSmooth, frameDt));
    RunInputStabiliserPass(stabInput.Next(), inputStabProgram, quad, input.handle, stabInput.NewestTexture(),
                           frame.maxU, frame.maxV, amin, stabInputWarm.Uniform(), frame.viewport);
    stabInput.Flip();
    stabInputWarm.CountDown();
    frame.picture = stabInput.NewestTexture();

    if (!revealOn)
        return;
    const float thr = 0.14f - 0.11f * ParamValue("Motion_Sens", 0.6f);
    const float decay = static_cast<float>(DecayFactor(ParamValue("Motion_Decay", 0.92f), frameDt));
    const float warm = revealWarm.counter < 1 && stabInputWarm.counter < 1 ? 1.0f : 0.0f;
    RunRevealPass(reveal.Next(), revealProgram, quad, stabInput.NewestTexture(), stabInput.PreviousTexture(),
                  reveal.NewestTexture(), 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height),
                  frame.maxU, frame.maxV, thr, decay, warm, frame.viewport);
    reveal.Flip();
    revealWarm.CountDown();
}
