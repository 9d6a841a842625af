#include "analysis/input_stage.h"

#include <algorithm>

#include "analysis/field_size.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"

namespace {
const ffglex::GLSLFile kAtTexels[2] = {{"<filtered reads>", "#define FX_AT_TEXELS 0\n"},
                                       {"<texel reads>", "#define FX_AT_TEXELS 1\n"}};
}  // namespace

bool CompileInputStabiliserProgram(ffglex::Shader& program, bool atTexels) {
    return ffglex::CompileInternalProgram(program, {&kAtTexels[atTexels], &kSharedGLSL, &kInputStabiliserGLSL});
}

bool CompileRevealProgram(ffglex::Shader& program, bool atTexels) {
    return ffglex::CompileInternalProgram(program, {&kAtTexels[atTexels], &kSharedGLSL, &kRevealGLSL});
}

bool InputStage::CreatePrograms() {
    return CompileInputStabiliserProgram(stabiliserProgram[0], false) &&
           CompileInputStabiliserProgram(stabiliserProgram[1], true) && CompileRevealProgram(revealProgram[0], false) &&
           CompileRevealProgram(revealProgram[1], true);
}

bool InputStage::EnsureTargets(TargetSize wanted, GLenum pictureFormat) {
    // The stabilised copy carries the picture at the host's depth; the reveal history holds amounts of motion,
    // which 8 bits carry whatever the host's depth, so a change of depth alone leaves it as it is.
    bool stabilisedMade = false, revealMade = false;
    const bool ok = stabilised.Ensure(wanted, pictureFormat, &stabilisedMade) &&
                    (!withReveal || reveal.Ensure(wanted, GL_RGBA8, &revealMade));
    // A size that failed stays recorded: the group is invalid, so the next frame tries again.
    size = wanted;
    if (stabilisedMade || revealMade) {
        // New targets start empty: the reveal history is read from its first frame on, the stabiliser's previous
        // picture gives nearly transparent pixels their colour while it warms up.
        stabiliserWarm.Reset();
        revealWarm.Reset();
    }
    return ok;
}

GLuint InputStage::Run(const ffglex::ScreenQuad& quad, const HostPicture& host, const InputStageSettings& settings,
                       float renderScale, TargetSize work, float frameDt, const SavedViewport& restore) {
    if (!Asked(settings)) {
        stabiliserWasActive = false;
        revealWasActive = false;
        return host.texture;
    }
    // Whatever the pairs hold is from before the switch-on.
    if (!stabiliserWasActive) {
        stabiliserWarm.Reset();
        revealWarm.Reset();
    }
    if (settings.reveal && !revealWasActive)
        revealWarm.Reset();
    stabiliserWasActive = true;
    revealWasActive = settings.reveal;

    // The copy keeps the host texture's layout, at most the work size when the output is scaled down.
    TargetSize wanted = host.allocated;
    if (renderScale < 0.999f)
        wanted = TargetSize{std::min(wanted.width, work.width), std::min(wanted.height, work.height)};
    if (!EnsureTargets(wanted, host.pictureFormat))
        return host.texture;

    // A copy of the host texture's size has its texels: reads at their centres need no filtering.
    const int atTexels = wanted == host.allocated ? 1 : 0;
    const float amin = static_cast<float>(SmoothingFloor(settings.edgeSmooth, frameDt));
    RunInputStabiliserPass(stabilised.Next(), stabiliserProgram[atTexels], quad, host.texture,
                           stabilised.NewestTexture(), host.maxU, host.maxV, host.picture, amin,
                           stabiliserWarm.Uniform(), restore);
    stabilised.Flip();
    stabiliserWarm.CountDown();

    if (settings.reveal) {
        const float thr = 0.14f - 0.11f * settings.motionSens;
        const float decay = static_cast<float>(DecayFactor(settings.motionDecay, frameDt));
        const float warm = revealWarm.counter < 1 && stabiliserWarm.counter < 1 ? 1.0f : 0.0f;
        RunRevealPass(reveal.Next(), revealProgram[atTexels], quad, stabilised.NewestTexture(),
                      stabilised.PreviousTexture(), reveal.NewestTexture(), 1.0f / static_cast<float>(wanted.width),
                      1.0f / static_cast<float>(wanted.height), host.maxU, host.maxV, host.picture, thr, decay, warm,
                      restore);
        reveal.Flip();
        revealWarm.CountDown();
    }
    return stabilised.NewestTexture();
}

void InputStage::Release() {
    for (ffglex::Shader& program : stabiliserProgram)
        program.FreeGLResources();
    for (ffglex::Shader& program : revealProgram)
        program.FreeGLResources();
    stabilised.Release();
    reveal.Release();
    size = TargetSize{};
    stabiliserWasActive = false;
    revealWasActive = false;
}

void RunInputStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                            GLuint inputTex, GLuint prevTex, float maxU, float maxV, TargetSize pictureTexels,
                            float amin, float warm, const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "inputTexture", inputTex}, {1, "prevTex", prevTex}},
        [&](ffglex::Shader& p) {
            p.Set("maxUV", maxU, maxV);
            p.SetInt("pictureTexels", pictureTexels.width, pictureTexels.height);
            p.Set("amin", amin);
            p.Set("warm", warm);
        },
        restore);
}

void RunRevealPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                   GLuint curTex, GLuint prevTex, GLuint histTex, float texelX, float texelY, float maxU, float maxV,
                   TargetSize pictureTexels, float thr, float decay, float warm, const SavedViewport& restore) {
    RunFullscreenPass(
        target, program, quad, {{0, "curTex", curTex}, {1, "prevTex", prevTex}, {2, "histTex", histTex}},
        [&](ffglex::Shader& p) {
            p.Set("texel", texelX, texelY);
            p.Set("maxUV", maxU, maxV);
            p.SetInt("pictureTexels", pictureTexels.width, pictureTexels.height);
            p.Set("thr", thr);
            p.Set("decay", decay);
            p.Set("warm", warm);
        },
        restore);
}
