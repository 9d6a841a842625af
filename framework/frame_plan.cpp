// Which passes a frame runs: each asked for by its settings, with what it reads this frame, culled from the
// host's output back (framework/frame_graph.h).
#include <algorithm>

#include "framework/fx_base.h"

namespace {

// What a program composed from the common library samples of the frame's data: its active samplers.
unsigned SampledBy(ffglex::Shader& program) {
    struct Sampler {
        const char* name;
        unsigned data;
    };
    static const Sampler kSamplers[] = {
        {"inputTexture", kPictureData},   {"revealField", kRevealData},      {"maskField", kMaskFieldData},
        {"motionField", kMotionFieldData}, {"physField", kPhysFieldData},    {"physDisp", kPhysDispData},
        {"lookField", kLookFieldsData},   {"lookEdgeField", kLookFieldsData}, {"tubeXField", kLookFieldsData},
        {"tubeYField", kLookFieldsData},  {"echoTex0", kEchoData},           {"preTex", kPreData},
        {"stateTex", kStateData}};
    unsigned reads = 0;
    for (const Sampler& s : kSamplers)
        if (program.FindUniform(s.name) >= 0)
            reads |= s.data;
    return reads;
}

}  // namespace

bool FXBase::StudioDraws(const FrameParams& settings) const {
    return lookStudioAlways || settings.studio3D > 0.001f;
}

float FXBase::ReachAspect(const FrameContext& frame) {
    // The effect pass's resolution is the viewport's or, drawn into an internal target, the work size's.
    return std::max(static_cast<float>(std::max(frame.viewport.height, 1)) /
                        static_cast<float>(std::max(frame.viewport.width, 1)),
                    static_cast<float>(std::max(frame.work.height, 1)) /
                        static_cast<float>(std::max(frame.work.width, 1)));
}

FramePlan FXBase::PlanFrame(const FrameContext& frame, const FrameParams& settings,
                            const InputStageSettings& stage) {
    // Every read of the inertia displacement in the common library and the generated main is scaled by
    // "Inertia": at 0 no picture depends on the displacement's values.
    const unsigned displacement = settings.inertia != 0.0f ? kPhysDispData : 0u;
    const unsigned motion = motionEnabled ? ~0u : ~kMotionFieldData;
    ffglex::Shader& effect = frame.variant ? *frame.variant : shader;

    // The reach field only where it can spare the effect something: pixels out of reach, which an opaque
    // picture has none of (every texel of it counts as something), or a still body, which a build without the
    // low-pass draws through the stencil outside debris frames; and on the instance's first frame, for its
    // programs' first draws. The Studio 3D tube is certainly empty over a low
    // wide blur only up to its full strength.
    const bool stillMarks = frame.stillBody && settings.inertia != 0.0f && !settings.DebrisOn() &&
                            !reachStencil.ForcedOff();
    // A build that reads the picture alone (the colour keep with every facility off) costs a pixel about what
    // the reach field's passes cost a texel of theirs, and its early return spares a software rasteriser
    // nothing in a straight-line program: the field is not worth forming for it.
    const unsigned effectReads = SampledBy(effect) & motion;
    const bool effectReadsMore = (effectReads & ~kPictureData & ~(kPhysDispData & ~displacement)) != 0;
    const bool reachUseful = reachSkip && !reach.ForcedOff() && settings.studio3D <= 1.0f &&
                             ((!frame.host.opaque && effectReadsMore) || stillMarks || !firstFrameDone);
    const bool studio = StudioDraws(settings);

    FramePlan plan;
    plan.Want(FramePass::Input, InputStage::Asked(stage));
    plan.Want(FramePass::Mask, true);
    plan.Want(FramePass::Motion, motionEnabled);
    plan.Want(FramePass::Physics, true);
    // The instance's first frame forms every look part the effect can read (analysis/look_fields.h).
    // Both programs are asked every frame, so that a look switched on finds their answers cached.
    const LookParts parts = LookPartsFor(settings);
    const unsigned slopeSamples = SampledBy(lookFields.Program(0));
    const unsigned tubeSamples = SampledBy(lookFields.Program(1));
    const unsigned lookSamples = parts.Any() ? slopeSamples | (parts.studio ? tubeSamples : 0u) : 0u;
    plan.Want(FramePass::Look, parts.Any() || !firstFrameDone,
              (lookSamples & ~kPhysDispData) | (lookSamples & displacement));
    plan.Want(FramePass::Reach, reachUseful,
              kPictureData | (studio ? kMaskFieldData : 0u) | (stillMarks ? kPhysDispData : 0u));
    plan.Want(FramePass::History, history.Enabled());
    plan.Want(FramePass::Pre, prePass.Enabled(), motion);
    plan.Want(FramePass::State, stateMemory.Enabled(), motion);
    plan.Want(FramePass::Effect, true,
              (effectReads & ~kPhysDispData) | (effectReads & displacement) | (reachUseful ? kReachFieldData : 0u));
    plan.Want(FramePass::Blit, frame.renderScale < 0.999f && !settings.DebrisOn());
    plan.Want(FramePass::Debris, settings.DebrisOn(), motion);
    plan.Decide(cullPasses && firstFrameDone);
    return plan;
}

void FXBase::StartOverWhatComesBack(const FramePlan& plan) {
    // The fields that carry state from frame to frame; the input stage, the facilities and the debris keep
    // their own rules for it.
    bool fresh = false;
    for (const FramePass pass : {FramePass::Mask, FramePass::Motion, FramePass::Physics}) {
        if (!plan.Runs(pass) || passRan[static_cast<int>(pass)])
            continue;
        fresh = true;
        if (pass == FramePass::Mask)
            maskField.StartOver();
        else if (pass == FramePass::Motion)
            motionField.StartOver();
        else
            physicsField.StartOver();
    }
    // As when the field targets are made: the first step of the fields that start over is 1/60 s.
    if (fresh)
        clock.Restart();
    for (int i = 0; i < kFramePassCount; ++i)
        passRan[i] = plan.Runs(static_cast<FramePass>(i));
    firstFrameDone = true;
}
