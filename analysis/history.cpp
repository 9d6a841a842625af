#include "analysis/history.h"

#include <algorithm>

#include "analysis/facility_sizes.h"
#include "analysis/texture_units.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"

namespace {

constexpr const char* kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
// A capture older than this belongs to another take: the ring is refilled instead of mixing the two.
constexpr double kStaleAfter = 1.5;
// The "Delay" parameter may reach 0; below this the ring would copy a frame on nearly every host frame.
constexpr float kMinDelay = 0.02f;

}  // namespace

void EchoHistory::Configure(int slotCount, float viewportScale, float captureInterval) {
    count = std::min(std::max(slotCount, 0), 4);
    scale = viewportScale;
    interval = captureInterval;
}

bool EchoHistory::CreatePrograms() {
    return count <= 0 || ffglex::CompileInternalProgram(copyProgram, {&kSharedGLSL, &kCopyInputGLSL});
}

void EchoHistory::Run(const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV,
                      const SavedViewport& viewport, double now, float delay, GLenum pictureFormat) {
    if (count <= 0)
        return;
    const TargetSize wanted = facility_sizes::CappedViewportSize(viewport.width, viewport.height, scale);
    bool refill = false;
    const bool ready = EnsureTargets(slots, static_cast<size_t>(count), wanted, pictureFormat, &refill);
    size = ready ? wanted : TargetSize{};

    const double sinceCapture = now - lastCapture;
    if (lastCapture < 0.0 || sinceCapture < 0.0 || sinceCapture > kStaleAfter)
        refill = true;
    const float wait = delay >= 0.0f ? std::max(kMinDelay, delay) : interval;
    if (!ready || !(refill || sinceCapture >= static_cast<double>(wait)))
        return;

    if (refill) {
        // One picture in every slot: the ages all start at 0 and the ring refills one slot per interval.
        for (int slot = 0; slot < count; ++slot)
            Capture(slot, quad, picture, maxU, maxV, viewport, now);
        writeIndex = 0;
    } else {
        Capture(writeIndex, quad, picture, maxU, maxV, viewport, now);
        writeIndex = (writeIndex + 1) % count;
    }
    lastCapture = now;
}

void EchoHistory::Capture(int slot, const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV,
                          const SavedViewport& viewport, double now) {
    RunFullscreenPass(
        slots[slot], copyProgram, quad, {{0, "inputTexture", picture}},
        [&](ffglex::Shader& p) { p.Set("maxUV", maxU, maxV); }, viewport);
    captureTime[slot] = now;
}

void EchoHistory::Bind(ScopedPassTextures& textures, double now) const {
    if (count <= 0 || size.Empty()) {
        // Named all the same, with nothing on their units: a sampler never set reads unit 0, the picture, and a
        // value left from an earlier frame would differ between builds of the effect program.
        for (int k = 0; k < 4; ++k)
            textures.Bind(kFirstEchoUnit + static_cast<GLuint>(k), kEchoSamplers[k], 0);
        textures.Program().Set("echoAge", 0.0f, 0.0f, 0.0f, 0.0f);
        textures.Program().SetInt("echoCount", 0);
        return;
    }
    float ages[4];
    for (int k = 0; k < 4; ++k) {
        // Newest first; indices past the count keep showing the oldest capture.
        const int back = 1 + std::min(k, count - 1);
        const int slot = ((writeIndex - back) % count + count) % count;
        textures.Bind(kFirstEchoUnit + static_cast<GLuint>(k), kEchoSamplers[k], slots[slot].GetTextureHandle());
        const double age = now - captureTime[slot];
        ages[k] = age > 0.0 ? static_cast<float>(age) : 0.0f;
    }
    textures.Program().Set("echoAge", ages[0], ages[1], ages[2], ages[3]);
    textures.Program().SetInt("echoCount", count);
}

void EchoHistory::Release() {
    copyProgram.FreeGLResources();
    for (ffglex::Framebuffer& slot : slots)
        slot.Release();
    writeIndex = 0;
    size = TargetSize{};
    lastCapture = -1.0;
}
