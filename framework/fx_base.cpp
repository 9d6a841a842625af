#include "framework/fx_base.h"

#include <algorithm>
#include <memory>

#include "generated/embedded_glsl.h"
#include "shaders/composer.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

FXBase::~FXBase() = default;

float FXBase::ParamValue(const char* name, float fallback) const {
    const ffglqs::Param* param = GetParam(name);
    return param ? param->GetValue() : fallback;
}

void FXBase::SetupEffect(const char* source, bool make3D, int debrisMaterialRow, int maskDefault) {
    SetupEffect(ffglex::GLSLFile{"<effect>", source}, make3D, debrisMaterialRow, maskDefault);
}

void FXBase::SetupEffect(const ffglex::GLSLFile& source, bool make3D, int debrisMaterialRow, int maskDefault) {
    debrisMaterial = std::min(std::max(debrisMaterialRow, 0), 9);

    // The framework owns the motion feature unless the effect brought its own "Motion_Sens".
    if (!GetParam("Motion_Sens")) {
        AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ParamRange::Create("Motion", {0.0f, 1.0f}, 1.0f));
        AddParam(ParamRange::Create("Motion_Sens", {0.0f, 1.0f}, 0.6f));
        AddParam(ParamRange::Create("Motion_Decay", {0.0f, 0.99f}, 0.92f));
        motionEnabled = true;
        frameworkOwnsMotion = true;
    }
    if (make3D)
        AddParam(ParamRange::Create("Studio_3D", {0.0f, 1.0f}, 0.0f));
    AddParam(ParamRange::Create("Debris", {0.0f, 1.0f}, 0.35f));
    AddParam(ParamRange::Create("Collide", {0.0f, 1.0f}, 1.0f));
    AddParam(ParamRange::Create("Ground", {0.0f, 1.0f}, 1.0f));
    AddParam(ParamOption::Create("Material",
                                 {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
                                  "Light", "Sparks", "Sand Dust", "Digital"},
                                 0));
    AddParam(ParamRange::Create("Edge_Smooth", {0.0f, 1.0f}, 0.8f));
    AddParam(ParamRange::Create("Inertia", {0.0f, 2.0f}, 1.0f));
    AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, maskDefault == 2 ? 0 : 1));
    AddParam(ParamOption::Create("Mask_Source", {"Alpha (OrvAlpha)", "Luma Key"}, maskDefault == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", {0.0f, 1.0f}, 0.12f));
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

    // Hosts show names with spaces; the names themselves stay the uniform names.
    for (size_t i = 0; i < GetParamCount(); ++i) {
        ffglqs::Param* param = GetParamAt(i);
        std::string shown = param->GetName();
        std::replace(shown.begin(), shown.end(), '_', ' ');
        param->SetDisplayName(shown);
    }

    ComposeEffectShader(source, make3D);
}

void FXBase::ComposeEffectShader(const ffglex::GLSLFile& source, bool make3D) {
    EffectShaderSwitches switches;
    switches.make3D = make3D;
    switches.motionReveal = frameworkOwnsMotion;
    switches.pre = preEnabled;
    switches.state = stateEnabled;
    ComposedEffectShader composed = ComposeEffectShaderTexts(source, switches);
    fragmentShaderCode = std::move(composed.effectSource);
    preSource = std::move(composed.preSource);
    stateSource = std::move(composed.stateSource);
}

void FXBase::EnableHistory(int count, float scale, float interval) {
    historyCount = std::min(std::max(count, 0), 4);
    historyScale = scale;
    historyInterval = interval;
}

void FXBase::EnableState(float scale, int iterations) {
    stateEnabled = true;
    stateScale = scale;
    stateIterations = iterations;
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    preEnabled = true;
    preScale = scale;
    prePixelBudget = pixelBudget;
    preFixedWidth = fixedWidth;
    preFixedHeight = fixedHeight;
}

FFResult FXBase::Init() {
    auto internal = [](ffglex::Shader& program, const ffglex::GLSLFile& fragment) {
        return program.Compile(kInternalVertexGLSL, fragment);
    };
    auto variant = [this](ffglex::Shader& program, const ffglex::ShaderSource& text) {
        return program.Compile(ffglex::ShaderSource(ffglqs::kEffectVertexShader, "<sdk vertex>"),
                               BuildFragmentSource(text));
    };
    // Compiled in this order; the first failure fails the instance (Clean releases what was made).
    const bool ok = internal(maskProgram, kMaskGLSL) && internal(blurProgram, kBlurGLSL) &&
                    (!motionEnabled || internal(motionProgram, kMotionGLSL)) &&
                    (!stateEnabled || variant(stateProgram, stateSource)) &&
                    (!preEnabled || variant(preProgram, preSource)) &&
                    (historyCount <= 0 || internal(echoCopyProgram, kCopyInputGLSL)) &&
                    internal(physicsProgram, kPhysicsGLSL) &&
                    internal(debrisSimProgram, kDebrisSimGLSL) &&
                    internal(debrisRenderProgram, kDebrisRenderGLSL) &&
                    internal(debrisAtlasProgram, kDebrisAtlasGLSL) &&
                    internal(inputStabProgram, kInputStabiliserGLSL) &&
                    internal(fieldStabProgram, kFieldStabiliserGLSL) &&
                    internal(revealProgram, kRevealGLSL) && internal(blitProgram, kBlitGLSL);
    return ok ? FF_SUCCESS : FF_FAIL;
}

void FXBase::Clean() {
    maskProgram.FreeGLResources();
    blurProgram.FreeGLResources();
    maskTarget.Release();
    blurScratch.Release();

    motionProgram.FreeGLResources();
    motionField.Release();
    physicsProgram.FreeGLResources();
    debrisSimProgram.FreeGLResources();
    inputStabProgram.FreeGLResources();
    fieldStabProgram.FreeGLResources();
    revealProgram.FreeGLResources();

    stabInput.Release();
    stabField.Release();
    reveal.Release();
    stabInputSize = TargetSize{};

    debrisRenderProgram.FreeGLResources();
    debrisPicture.Release();
    blitProgram.FreeGLResources();
    scaledTarget.Release();
    scaledSize = TargetSize{};

    perf.Release();
    inputStabWasActive = false;
    revealWasActive = false;

    stateProgram.FreeGLResources();
    echoCopyProgram.FreeGLResources();
    for (ffglex::Framebuffer& slot : echoTargets)
        slot.Release();
    echoWriteIndex = 0;
    echoSize = TargetSize{};
    echoLastCapture = -1.0;

    stateTargets.Release();
    stateLastTime = -1.0;
    stateSize = TargetSize{};

    preProgram.FreeGLResources();
    preTarget.Release();
    preSize = TargetSize{};

    debrisAtlasProgram.FreeGLResources();
    for (TargetPair& stage : debrisState)
        stage.Release();
    debrisAtlas.Release();
    debrisSize = TargetSize{};

    physics.Release();
    physicsVelocity.Release();
    fieldWidth = 0;
    fieldHeight = 0;
}

void FXBase::PerfFrameBegin() { perf.FrameBegin(); }

void FXBase::PerfFrameEnd(int viewportWidth, int viewportHeight, float renderScale) {
    perf.FrameEnd(viewportWidth, viewportHeight, renderScale);
}
