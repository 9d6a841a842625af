#include "framework/frame_graph.h"

namespace {

constexpr unsigned kFields = kMaskFieldData | kMotionFieldData | kPhysFieldData | kPhysDispData;

// The frame's passes in order, with everything each can read and what it writes. What a pass reads on a given
// frame is a part of this, set by the frame (framework/frame_driver.cpp): the effect build's samplers, the reach
// field's settings.
const FramePassNode kPasses[kFramePassCount] = {
    {FramePass::Input, "input stage", 0, kPictureData | kRevealData, true},
    {FramePass::Mask, "mask field", kPictureData, kMaskFieldData, true},
    {FramePass::Motion, "motion field", kPictureData, kMotionFieldData, true},
    {FramePass::Physics, "physics field", kMaskFieldData, kPhysFieldData | kPhysDispData, true},
    {FramePass::Look, "look fields", kPictureData | kFields, kLookFieldsData, false},
    {FramePass::Reach, "reach field", kPictureData | kMaskFieldData | kPhysDispData, kReachFieldData, false},
    {FramePass::History, "echo history", kPictureData, kEchoData, true},
    {FramePass::Pre, "pre pass", kPictureData | kFields, kPreData, false},
    {FramePass::State, "state memory", kPictureData | kFields | kPreData, kStateData, true},
    {FramePass::Effect, "effect",
     kPictureData | kRevealData | kFields | kLookFieldsData | kReachFieldData | kEchoData | kPreData | kStateData,
     kEffectPictureData | kHostOutputData, false},
    {FramePass::Blit, "blit", kEffectPictureData, kHostOutputData, false},
    {FramePass::Debris, "debris", kEffectPictureData | kMaskFieldData | kMotionFieldData | kPhysFieldData,
     kHostOutputData, true},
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
