// Which passes a frame runs, from what each is asked for and reads: culled from the host's output back.
#include <gtest/gtest.h>

#include <string>

#include "framework/frame_graph.h"

namespace {

std::string Running(const FramePlan& plan) {
    std::string names;
    for (int i = 0; i < kFramePassCount; ++i)
        if (plan.Runs(static_cast<FramePass>(i)))
            names += std::string(names.empty() ? "" : ", ") + FramePassInfo(static_cast<FramePass>(i)).name;
    return names;
}

// The fields asked for as the Tintward frame asks for them; the effect reads `effectReads`, the debris (when on)
// everything the table gives it.
FramePlan Plan(unsigned effectReads, bool debris, bool cull) {
    FramePlan plan;
    plan.Want(FramePass::Mask, true);
    plan.Want(FramePass::Motion, true);
    plan.Want(FramePass::Physics, true);
    plan.Want(FramePass::Reach, true, kPictureData);
    plan.Want(FramePass::Effect, true, effectReads);
    plan.Want(FramePass::Debris, debris);
    plan.Decide(cull);
    return plan;
}

TEST(FramePlan, APassRunsWhenSomethingThatRunsReadsWhatItWrites) {
    const struct {
        unsigned effectReads;
        bool debris;
        bool cull;
        const char* running;
    } cases[] = {
        // Nothing reads the fields but the picture: the effect alone.
        {kPictureData, false, true, "effect"},
        // The displacement brings the physics, and the physics the mask field it steps from.
        {kPictureData | kPhysDispData, false, true, "mask field, physics field, effect"},
        // The reach field counts only while the effect reads it.
        {kPictureData | kReachFieldData, false, true, "reach field, effect"},
        // The debris reads every field, the motion field among them.
        {kPictureData, true, true, "mask field, motion field, physics field, effect, debris"},
        {kPictureData | kMotionFieldData, false, true, "motion field, effect"},
        // Without culling every pass asked for runs.
        {kPictureData, false, false, "mask field, motion field, physics field, reach field, effect"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Running(Plan(c.effectReads, c.debris, c.cull)), c.running)
            << "reads " << c.effectReads << (c.debris ? ", debris" : "") << (c.cull ? "" : ", no culling");
}

TEST(FramePlan, APassNotAskedForNeverRunsAndReadsOnlyWhatTheTableGivesIt) {
    FramePlan plan;
    plan.Want(FramePass::Physics, false);
    // The blit cannot read the mask field: the table gives it the effect's picture alone.
    plan.Want(FramePass::Blit, true, kMaskFieldData | kEffectPictureData);
    plan.Want(FramePass::Effect, true, kPhysDispData);
    plan.Decide(true);
    EXPECT_EQ(plan.Reads(FramePass::Blit), static_cast<unsigned>(kEffectPictureData));
    EXPECT_FALSE(plan.Runs(FramePass::Physics));
    EXPECT_TRUE(plan.Runs(FramePass::Blit) && plan.Runs(FramePass::Effect));
    EXPECT_TRUE(plan.Needed() & kPhysDispData);
}

}  // namespace
