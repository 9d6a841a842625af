// The frame: measure the input, run the facilities, draw the effect, bring internal results to the host. Each
// pass runs when something of the frame reads what it writes (framework/frame_plan.cpp).
#include <algorithm>
#include <climits>

#include "analysis/field_size.h"
#include "diagnostics/pass_timers.h"
#include "framework/frame_rules.h"
#include "framework/fx_base.h"
#include "framework/host_depth.h"
#include "framework/host_state.h"

FFResult FXBase::Render(const ffgl::ProcessOpenGL& hostFrame) {
    if (hostFrame.numInputTextures == 0 || hostFrame.inputTextures == nullptr ||
        hostFrame.inputTextures[0] == nullptr)
        return FF_FAIL;
    const ffgl::Texture& input = *hostFrame.inputTextures[0];
    // A texture without a name or a picture cannot be sampled: refuse it like a missing one.
    if (input.handle == 0 || input.width == 0 || input.height == 0)
        return FF_FAIL;
    // From the first GL call of the frame to its last, on every return and through unwinding: the state a
    // host left set is the frame's own default, and the host's again afterwards.
    const ScopedHostState hostState;
    if (!EnsureFieldTargets())
        return FF_FAIL;

    const FrameParams settings = paramReader.Read();
    FrameContext frame = BeginFrame(input, settings);
    FrameFields& fields = frame.fields;
    InputStageSettings stage;
    stage.personScope = settings.PersonScope();
    stage.edgeSmooth = settings.edgeSmooth;
    stage.reveal = frameworkOwnsMotion && settings.MotionModeOn();
    stage.motionSens = settings.motionSens;
    stage.motionDecay = settings.motionDecay;
    // The specialised builds of the effect and of the debris render each take a step a frame at most, so a
    // frame that switches both on readies both in as many frames as one. The effect's build is chosen first:
    // what it samples decides which fields the frame forms.
    ffglex::BuildBudget effectBuilds, debrisBuilds;
    frame.variant = effectVariants.Select(effectBuilds);
    const FramePlan plan = PlanFrame(frame, settings, stage);
    StartOverWhatComesBack(plan);

    // Whatever throws from here on (an allocation refused) must not leave a timer running in the host's context.
    PassTimersFrame timedFrame(passTimers);
    passTimers.Begin(kPassStab);
    fields.picture = inputStage.Run(quad, frame.host, stage, frame.renderScale, frame.work, clock.Dt(), frame.viewport);

    // The smoothing of the fields uses the previous frame's step; the physics steps by this frame's.
    passTimers.Begin(kPassFields);
    // The mask pass writes the motion field beside the mask when both run; the motion field alone has a pass
    // of its own.
    if (plan.Runs(FramePass::Mask))
        maskField.Run(quad, fields.picture, fields.maxU, fields.maxV, settings.MaskMode(), settings.lumaKey,
                      settings.edgeSmooth, clock.Dt(), frame.viewport,
                      plan.Runs(FramePass::Motion) ? &motionField : nullptr,
                      {settings.motionSens, settings.motionDecay});
    else if (plan.Runs(FramePass::Motion))
        motionField.Run(quad, fields.picture, fields.maxU, fields.maxV, settings.motionSens, settings.motionDecay,
                        clock.Dt(), frame.viewport);
    clock.Step(hostTime);
    if (plan.Runs(FramePass::Physics))
        physicsField.Run(quad, maskField.Field(), clock.Dt(), settings.inertia, frame.viewport);
    frame.viewport.Restore();
    fields.maskField = maskField.Field();
    fields.motionField = motionField.Field();
    fields.physField = physicsField.Field();
    fields.physDisp = physicsField.DisplacementField();
    OnFieldsReady();
    // What the 3D looks read of these fields around each pixel, once for the frame.
    lookFields.Run(*this, quad, fields, maskField.Size(),
                   plan.Runs(FramePass::Look) ? LookPartsFor(settings) : LookParts{}, frame.viewport);
    lookFields.Publish(fields);
    frame.reachFormed = plan.Runs(FramePass::Reach) &&
                        reach.Run(quad, fields, fields.physDisp, maskField.Size(), settings.inertia,
                                  StudioDraws(settings), ReachAspect(frame), frame.stillBody, frame.viewport);
    if (frame.reachFormed)
        fields.physDisp = reach.Field();

    passTimers.Begin(kPassHist);
    if (plan.Runs(FramePass::History))
        history.Run(quad, fields.picture, fields.maxU, fields.maxV, frame.viewport, hostTime, settings.delay,
                    frame.host.pictureFormat);
    passTimers.Begin(kPassPre);
    if (plan.Runs(FramePass::Pre))
        prePass.Run(*this, quad, fields, frame.work, frame.workHeightUnclamped, frame.viewport);
    passTimers.Begin(kPassState);
    if (plan.Runs(FramePass::State))
        stateMemory.Run(*this, quad, fields, prePass, frame.viewport, hostTime);

    passTimers.Begin(kPassMain);
    const EffectTarget drawn = RunEffectPass(frame, settings, effectBuilds);
    if (drawn == EffectTarget::NotDrawn)
        return FF_FAIL;

    passTimers.Begin(kPassBlit);
    if (drawn == EffectTarget::Scaled)
        scaledOutput.Blit(quad, frame.viewport);

    passTimers.Begin(kPassDebris);
    if (drawn == EffectTarget::Debris) {
        DebrisFrame pieces;
        pieces.physField = physicsField.Field();
        pieces.maskField = maskField.Field();
        pieces.motionField = motionEnabled ? motionField.Field() : 0;
        pieces.frameDt = clock.Dt();
        pieces.material = settings.MaterialIndex();
        pieces.amount = settings.debris;
        pieces.collide = settings.collide;
        pieces.ground = settings.ground;
        pieces.inertia = settings.inertia;
        debris.Run(quad, pieces, debrisBuilds, frame.viewport);
    }

    passTimers.Report();
    PerfFrameEnd(frame.viewport.width, frame.viewport.height, frame.renderScale);
    return FF_SUCCESS;
}

LookParts FXBase::LookPartsFor(const FrameParams& settings) const {
    LookParts parts;
    parts.volume = lookReads.volume && settings.volume3D > 0.001f;
    parts.studio = lookReads.studio && (lookStudioAlways || settings.studio3D > 0.001f);
    return parts;
}

// The field-size targets of every analysis stage, for the host viewport's aspect. Without all of them the frame
// draws nothing; when they are made anew, the frame step starts over too.
bool FXBase::EnsureFieldTargets() {
    const TargetSize field{kFieldWidth, FieldHeightFor(currentViewport.width, currentViewport.height)};
    bool maskMade = false, motionMade = false, physicsMade = false;
    const bool ok = maskField.EnsureTargets(field, &maskMade) &&
                    (!motionEnabled || motionField.EnsureTargets(field, &motionMade)) &&
                    physicsField.EnsureTargets(field, &physicsMade);
    if (maskMade || motionMade || physicsMade)
        clock.Restart();
    return ok;
}

FXBase::FrameContext FXBase::BeginFrame(const ffgl::Texture& input, const FrameParams& settings) {
    FrameContext frame;
    // A host that reports an allocated size below the picture gets the picture's size, here and wherever the
    // allocated size is used.
    const uint32_t allocatedWidth = std::max(input.hardwareWidth, input.width);
    const uint32_t allocatedHeight = std::max(input.hardwareHeight, input.height);
    frame.host.texture = input.handle;
    frame.host.picture = TargetSize{static_cast<int>(std::min<uint32_t>(input.width, INT_MAX)),
                                    static_cast<int>(std::min<uint32_t>(input.height, INT_MAX))};
    frame.host.maxU = static_cast<float>(input.width) / static_cast<float>(allocatedWidth);
    frame.host.maxV = static_cast<float>(input.height) / static_cast<float>(allocatedHeight);
    // Sizes no texture can have stay representable; allocating at them fails and the pass skips.
    frame.host.allocated = TargetSize{static_cast<int>(std::min<uint32_t>(allocatedWidth, INT_MAX)),
                                      static_cast<int>(std::min<uint32_t>(allocatedHeight, INT_MAX))};

    // Asked before anything of the frame is drawn, while the host's framebuffer is still the one bound.
    frame.host.pictureFormat = PictureFormat(QueryHostDepth(input.handle));
    frame.host.opaque = TextureIsOpaque(input.handle);
    frame.viewport = SavedViewport::Current();
    PerfFrameBegin();
    frame.renderScale = RenderScaleFor(settings.RenderScaleOption(), frame.viewport.width, frame.viewport.height);
    frame.workHeightUnclamped = WorkSideUnclamped(frame.viewport.height, frame.renderScale);
    frame.work = TargetSize{WorkSide(frame.viewport.width, frame.renderScale),
                            WorkSide(frame.viewport.height, frame.renderScale)};

    FrameFields& fields = frame.fields;
    fields.picture = input.handle;
    fields.maxU = frame.host.maxU;
    fields.maxV = frame.host.maxV;
    fields.texelX = 1.0f / static_cast<float>(maskField.Size().width);
    fields.texelY = 1.0f / static_cast<float>(maskField.Size().height);
    fields.withMotion = motionEnabled;
    // Every pass of the frame that sends "beatClock" sends this one value.
    fields.beatClock = clock.Beat(barPhase);
    frame.stillBody = genericInertia && static_cast<double>(frame.work.width) * frame.work.height >= stillBodyPixels;
    return frame;
}
