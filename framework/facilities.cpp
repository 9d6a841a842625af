// History, pre pass and state memory: the framework's optional facilities.
#include <algorithm>

#include "framework/facility_sizes.h"
#include "framework/fx_base.h"
#include "framework/texture_units.h"
#include "sdk/scoped.h"

namespace {

// Captures past pictures into a ring, draws a pre pass into one target, iterates a persistent
// state between two targets, and hands the results to a later program through
// BindFacilityTextures. The three run methods share a pattern: leave when the facility is off,
// reallocate when the wanted size changes, and leave when the size is empty. An empty size is how
// a failed allocation is remembered; it differs from the wanted size, so the next frame tries
// again. The state passes sample the pre pass target, so the pre pass has to run first for them to
// see this frame's result.
constexpr const char* kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};

// A capture older than this belongs to another take: the ring is refilled instead of mixing the two.
constexpr double kHistoryStaleAfter = 1.5;
// The "Delay" parameter may reach 0; below this the ring would copy a frame on nearly every host frame.
constexpr float kMinDelay = 0.02f;
// A state gap longer than this is a pause, not a slow frame: the memory starts over.
constexpr double kStateStaleAfter = 1.0;

}  // namespace

void FXBase::RunHistoryCapture(FrameContext& frame) {
    if (historyCount <= 0)
        return;
    // There are four slots and four samplers, so a larger historyCount is capped here and in
    // BindFacilityTextures alike; the ring arithmetic needs the same count in both.
    const int count = std::min(historyCount, 4);

    bool refill = false;
    const TargetSize wanted =
        facility_sizes::CappedViewportSize(frame.viewport.width, frame.viewport.height, historyScale);
    if (wanted != echoSize || !echoTargets[0].IsValid()) {
        for (ffglex::Framebuffer& slot : echoTargets)
            slot.Release();
        bool made = true;
        for (int i = 0; i < count && made; ++i)
            made = echoTargets[i].Allocate(wanted.width, wanted.height, GL_RGBA8);
        echoSize = made ? wanted : TargetSize{};
        // New textures have no defined content, so every slot in use must be written before it is
        // sampled.
        refill = true;
    }

    const double now = hostTime;
    const double sinceCapture = now - echoLastCapture;
    // Host time can jump backwards, for example on a rewind, which makes the difference negative.
    // The captures would then lie in the future.
    if (echoLastCapture < 0.0 || sinceCapture < 0.0 || sinceCapture > kHistoryStaleAfter)
        refill = true;

    float interval = historyInterval;
    if (const ffglqs::Param* delay = GetParam("Delay"))
        interval = std::max(kMinDelay, delay->GetValue());

    // A refill does not wait for the interval. Otherwise the capture falls on the first frame at
    // or past it: with a delay of 0.1 s and frames 0.04 s apart, that is the third frame, at 0.12
    // s.
    if (echoSize.Empty() || !(refill || sinceCapture >= static_cast<double>(interval)))
        return;

    auto capture = [&](int slot) {
        RunFullscreenPass(
            echoTargets[slot], echoCopyProgram, quad, {{0, "inputTexture", frame.picture}},
            [&](ffglex::Shader& p) { p.Set("maxUV", frame.maxU, frame.maxV); }, frame.viewport);
        echoCaptureTime[slot] = now;
    };
    if (refill) {
        // One picture in every slot: the ages all start at 0 and the ring refills one slot per interval.
        for (int slot = 0; slot < count; ++slot)
            capture(slot);
        echoWriteIndex = 0;
    } else {
        // The write index points at the oldest slot, which is overwritten; after the step it
        // points at the next oldest.
        capture(echoWriteIndex);
        echoWriteIndex = (echoWriteIndex + 1) % count;
    }
    // Counts from the actual capture, not from when it was due, so a late frame does not cause a
    // burst of captures to catch up.
    echoLastCapture = now;
}

void FXBase::RunPrePass(FrameContext& frame) {
    if (!preEnabled)
        return;
    const TargetSize wanted =
        facility_sizes::PreTargetSize(frame.workWidth, frame.workHeight, frame.workHeightUnclamped, preScale,
                                      prePixelBudget, preFixedWidth, preFixedHeight);
    if (wanted != preSize || !preTarget.IsValid()) {
        preTarget.Release();
        // Fixed sizes carry per-cell data, which needs full float precision.
        const GLenum format = preFixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
        preSize = preTarget.Allocate(wanted.width, wanted.height, format) ? wanted : TargetSize{};
    }
    if (preSize.Empty() || !preProgram.IsReady())
        return;

    AdvanceBeatClock(frame);
    {
        // The scopes undo themselves in reverse order at the closing brace, so the caller gets
        // back its framebuffer, program and viewport.
        ScopedViewportRestore restoreViewport(frame.viewport);
        ffglex::ScopedFBOBinding bindTarget(preTarget.GetFBOHandle());
        glViewport(0, 0, preSize.width, preSize.height);
        ffglex::ScopedShaderBinding bindProgram(preProgram.GetGLID());
        SendDefaultUniforms(preProgram);
        SendParams(preProgram);
        // The working size, not the size of preTarget, which the shader gets through preTexel. It
        // is set after the defaults so that this value stands over one they may have sent.
        preProgram.Set("resolution", static_cast<float>(frame.workWidth), static_cast<float>(frame.workHeight));

        ScopedPassTextures textures(preProgram);
        textures.Bind(kPictureUnit, "inputTexture", frame.picture);
        preProgram.Set("maxUV", frame.maxU, frame.maxV);
        textures.Bind(kMaskFieldUnit, "maskField", stabField.NewestTexture());
        preProgram.Set("fieldTexel", frame.texelX, frame.texelY);
        preProgram.Set("beatClock", frame.beatClock);
        preProgram.Set("preTexel", 1.0f / static_cast<float>(preSize.width),
                       1.0f / static_cast<float>(preSize.height));
        if (motionEnabled)
            textures.Bind(kMotionFieldUnit, "motionField", motionField.NewestTexture());
        textures.Bind(kPhysFieldUnit, "physField", physics.NewestTexture());

        quad.Draw();
    }
}

void FXBase::RunStatePasses(FrameContext& frame) {
    if (!stateEnabled)
        return;
    bool created = false;
    const TargetSize wanted =
        facility_sizes::CappedViewportSize(frame.viewport.width, frame.viewport.height, stateScale);
    if (wanted != stateSize || !stateTargets.Valid()) {
        created = stateTargets.Allocate(wanted.width, wanted.height, GL_RGBA16F);
        stateSize = created ? wanted : TargetSize{};
    }

    const double now = hostTime;
    const double gap = now - stateLastTime;
    // Starting over covers a negative last time, a backward jump, a pause and new targets. Both
    // sides are cleared because the first iteration reads one and the second reads the other.
    if (stateLastTime < 0.0 || gap < 0.0 || gap > kStateStaleAfter || created) {
        stateDt = 1.0f / 60.0f;
        if (!stateSize.Empty())
            ClearTargets({&stateTargets.target[0], &stateTargets.target[1]});
    } else {
        // Limits the step to between 1/240 and 1/15 s. A gap of 0.5 s is too short to count as a
        // pause and gives 1/15; a repeated host time gives 1/240 instead of zero.
        stateDt = static_cast<float>(std::min(std::max(gap, 1.0 / 240.0), 1.0 / 15.0));
    }
    // Recorded before the early return below, so frames spent waiting for the program do not add
    // up to a gap that looks like a pause.
    stateLastTime = now;

    if (stateSize.Empty() || stateIterations <= 0 || !stateProgram.IsReady())
        return;

    AdvanceBeatClock(frame);
    const bool preBound = preEnabled && !preSize.Empty() && preTarget.IsValid();
    ScopedViewportRestore restoreViewport(frame.viewport);
    // Each iteration receives the whole stateDt, not a share of it; stateIter is what tells the
    // iterations apart.
    for (int iteration = 0; iteration < stateIterations; ++iteration) {
        {
            ffglex::ScopedFBOBinding bindTarget(stateTargets.Next().GetFBOHandle());
            glViewport(0, 0, stateSize.width, stateSize.height);
            ffglex::ScopedShaderBinding bindProgram(stateProgram.GetGLID());
            stateProgram.SetInt("stateIter", iteration);
            SendDefaultUniforms(stateProgram);
            SendParams(stateProgram);
            stateProgram.Set("resolution", static_cast<float>(frame.viewport.width),
                             static_cast<float>(frame.viewport.height));

            ScopedPassTextures textures(stateProgram);
            textures.Bind(kPictureUnit, "inputTexture", frame.picture);
            stateProgram.Set("maxUV", frame.maxU, frame.maxV);
            textures.Bind(kMaskFieldUnit, "maskField", stabField.NewestTexture());
            stateProgram.Set("fieldTexel", frame.texelX, frame.texelY);
            stateProgram.Set("beatClock", frame.beatClock);

            // Samples the side written last while the framebuffer is the other one, so the pass
            // never reads its own target.
            textures.Bind(kStateUnit, "stateTex", stateTargets.NewestTexture());
            stateProgram.Set("stateTexel", 1.0f / static_cast<float>(stateSize.width),
                             1.0f / static_cast<float>(stateSize.height));
            stateProgram.Set("stateDt", stateDt);
            if (motionEnabled)
                textures.Bind(kMotionFieldUnit, "motionField", motionField.NewestTexture());
            textures.Bind(kPhysFieldUnit, "physField", physics.NewestTexture());
            if (preBound) {
                textures.Bind(kPreUnit, "preTex", preTarget.GetTextureHandle());
                stateProgram.Set("preTexel", 1.0f / static_cast<float>(preSize.width),
                                 1.0f / static_cast<float>(preSize.height));
            }

            quad.Draw();
        }
        // The next iteration reads what this one wrote.
        stateTargets.Flip();
    }
}

// Binds only what exists: a facility that is off or failed to allocate leaves its samplers and
// uniforms untouched. The two flags let the caller leave out the state or the pre pass.
void FXBase::BindFacilityTextures(ScopedPassTextures& textures, const FrameContext& frame, bool withState,
                                  bool withPre) {
    ffglex::Shader& program = textures.Program();
    const int count = std::min(historyCount, 4);
    if (count > 0 && !echoSize.Empty() && echoTargets[0].IsValid()) {
        const double now = hostTime;
        float ages[4];
        for (int k = 0; k < 4; ++k) {
            // Newest first; indices past the count keep showing the oldest capture.
            const int back = 1 + std::min(k, count - 1);
            // The remainder of a negative number is negative in C++, hence the added count. With
            // count 3 and write index 1, k = 0 to 3 give slots 0, 2, 1 and 1.
            const int slot = ((echoWriteIndex - back) % count + count) % count;
            textures.Bind(kFirstEchoUnit + k, kEchoSamplers[k], echoTargets[slot].GetTextureHandle());
            const double age = now - echoCaptureTime[slot];
            // Held at zero so that a host time behind the capture never yields a negative age.
            ages[k] = age > 0.0 ? static_cast<float>(age) : 0.0f;
        }
        program.Set("echoAge", ages[0], ages[1], ages[2], ages[3]);
        program.SetInt("echoCount", historyCount);
    }
    if (withState && !stateSize.Empty() && stateTargets.Valid()) {
        textures.Bind(kStateUnit, "stateTex", stateTargets.NewestTexture());
        program.Set("stateTexel", 1.0f / static_cast<float>(stateSize.width),
                    1.0f / static_cast<float>(stateSize.height));
        program.Set("stateDt", stateDt);
    }
    if (withPre && !preSize.Empty() && preTarget.IsValid()) {
        textures.Bind(kPreUnit, "preTex", preTarget.GetTextureHandle());
        program.Set("preTexel", 1.0f / static_cast<float>(preSize.width), 1.0f / static_cast<float>(preSize.height));
    }
}
