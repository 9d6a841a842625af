#include "framework/frame_graph.h"

namespace {

constexpr unsigned kFields = kMaskFieldData | kMotionFieldData | kPhysFieldData | kPhysDispData;

// The frame's passes in order, with everything each can read and what it writes. What a pass reads on a given
// frame is a part of this, set by the frame (framework/frame_driver.cpp): the effect build's samplers, the reach
// field's settings.
const FramePassNode kPasses[kFramePassCount] = {
    {FramePass::Input, "input stage", 0, kPictureData | kRevealData},
    {FramePass::Mask, "mask field", kPictureData, kMaskFieldData},
    {FramePass::Motion, "motion field", kPictureData, kMotionFieldData},
    {FramePass::Physics, "physics field", kMaskFieldData, kPhysFieldData | kPhysDispData},
    {FramePass::Look, "look fields", kPictureData | kFields, kLookFieldsData},
    {FramePass::Reach, "reach field", kPictureData | kMaskFieldData | kPhysDispData, kReachFieldData},
    {FramePass::History, "echo history", kPictureData, kEchoData},
    {FramePass::Pre, "pre pass", kPictureData | kFields, kPreData},
    {FramePass::State, "state memory", kPictureData | kFields | kPreData, kStateData},
    {FramePass::Effect, "effect",
     kPictureData | kRevealData | kFields | kLookFieldsData | kReachFieldData | kEchoData | kPreData | kStateData,
     kEffectPictureData | kHostOutputData},
    {FramePass::Blit, "blit", kEffectPictureData, kHostOutputData},
    {FramePass::Debris, "debris", kEffectPictureData | kMaskFieldData | kMotionFieldData | kPhysFieldData,
     kHostOutputData},
};

}  // namespace

const FramePassNode& FramePassInfo(FramePass pass) { return kPasses[static_cast<int>(pass)]; }

void FramePlan::Want(FramePass pass, bool asked, unsigned passReads) {
    wanted[Index(pass)] = asked;
    reads[Index(pass)] = passReads & FramePassInfo(pass).reads;
}

void FramePlan::Decide(bool cull) {
    // From the host's output back: a pass runs when it writes something a later pass that runs reads.
    needed = kHostOutputData;
    for (int i = kFramePassCount - 1; i >= 0; --i) {
        runs[i] = wanted[i] && (!cull || (kPasses[i].writes & needed) != 0);
        if (runs[i])
            needed |= reads[i];
    }
}
