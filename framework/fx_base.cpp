/*
 * Sets up an effect instance: registers the shared parameters, composes the shader texts, creates
 * the programs and releases them again. SetupEffect stores the composed sources and the look
 * flags, and Init later builds programs from them, so it must run before Init. It also asks the
 * pre pass and the state memory whether they are enabled, so EnablePre and EnableState belong
 * before it.
 */
#include "framework/fx_base.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "shaders/composer.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

FXBase::~FXBase() = default;

void FXBase::SetupEffect(const char* source, bool make3D, int debrisMaterialRow, int maskDefault) {
    SetupEffect(ffglex::GLSLFile{"<effect>", source}, make3D, debrisMaterialRow, maskDefault);
}

// The effect's own parameters must be registered before this call: the lookup of "Motion_Sens"
// decides who owns the motion feature, and the display names are set only for parameters present
// by then.
void FXBase::SetupEffect(const ffglex::GLSLFile& source, bool make3D, int debrisMaterialRow, int maskDefault) {
    debris.Configure(debrisMaterialRow);

    // The framework owns the motion feature unless the effect brought its own "Motion_Sens".
    if (!GetParam("Motion_Sens")) {
        AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ParamRange::Create("Motion", {0.0f, 1.0f}, 1.0f));
        AddParam(ParamRange::Create("Motion_Sens", {0.0f, 1.0f}, 0.6f));
        AddParam(ParamRange::Create("Motion_Decay", {0.0f, 0.99f}, 0.92f));
        motionEnabled = true;
        frameworkOwnsMotion = true;
    }
    inputStage.KeepRevealHistory(frameworkOwnsMotion);
    if (make3D)
        AddParam(ParamRange::Create("Studio_3D", {0.0f, 1.0f}, 0.0f));
    // The amount starts above zero, yet no debris is drawn at first: DebrisOn also needs a
    // "Material" index other than 0.
    AddParam(ParamRange::Create("Debris", {0.0f, 1.0f}, 0.35f));
    AddParam(ParamRange::Create("Collide", {0.0f, 1.0f}, 1.0f));
    AddParam(ParamRange::Create("Ground", {0.0f, 1.0f}, 1.0f));
    AddParam(ParamOption::Create("Material", std::vector<std::string>(std::begin(kDebrisMaterialLabels),
                                                                      std::end(kDebrisMaterialLabels)),
                                 0));
    AddParam(ParamRange::Create("Edge_Smooth", {0.0f, 1.0f}, 0.8f));
    AddParam(ParamRange::Create("Inertia", {0.0f, 2.0f}, 1.0f));
    // A maskDefault of 2 starts on "Full Frame", which MaskMode turns into 2 whatever the mask
    // source is; 1 starts on "Person" with the luma key, and other values on "Person" with alpha.
    AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, maskDefault == 2 ? 0 : 1));
    AddParam(ParamOption::Create("Mask_Source", {"Alpha (OrvAlpha)", "Luma Key"}, maskDefault == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", {0.0f, 1.0f}, 0.12f));
    // The order of the labels is the contract with RenderScaleFor: index 1 is full size, 2 three
    // quarters, 3 half, and 0 falls to its automatic rule.
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

    // Hosts show names with spaces; the names themselves stay the uniform names.
    for (size_t i = 0; i < GetParamCount(); ++i) {
        ffglqs::Param* param = GetParamAt(i);
        std::string shown = param->GetName();
        std::replace(shown.begin(), shown.end(), '_', ' ');
        param->SetDisplayName(shown);
    }

    EffectShaderSwitches switches;
    switches.make3D = make3D;
    switches.motionReveal = frameworkOwnsMotion;
    switches.pre = prePass.Enabled();
    switches.state = stateMemory.Enabled();
    // The switches must match the facilities as configured by now, since the texts are composed
    // once here and only compiled later.
    ComposedEffectShader composed = ComposeEffectShaderTexts(source, switches);
    fragmentShaderCode = std::move(composed.effectSource);
    preSource = std::move(composed.preSource);
    stateSource = std::move(composed.stateSource);
    for (int form = 0; form < 2; ++form)
        lookSources[form] = std::move(composed.lookSources[form]);
    lookReads.volume = composed.volumeLook;
    // With make3D the studio part can be read but is drawn only while "Studio_3D" is above 0.001;
    // a source with a studio look of its own sets lookStudioAlways and draws it without the
    // slider.
    lookReads.studio = make3D || composed.studioLook;
    lookStudioAlways = composed.studioLook;
    genericInertia = composed.genericInertia;
}

// Unlike the pre pass and the state memory, the history sets no composer switch in SetupEffect.
void FXBase::EnableHistory(int count, float scale, float interval) { history.Configure(count, scale, interval); }

void FXBase::EnableState(float scale, int iterations) { stateMemory.Configure(scale, iterations); }

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    prePass.Configure(scale, pixelBudget, fixedWidth, fixedHeight);
}

FFResult FXBase::Init() {
    // Every parameter is registered by now: the frame finds the ones it reads once, here.
    paramReader.Bind(*this);
    effectVariants.Prepare(*this, ffglex::ShaderSource(ffglqs::kEffectVertexShader, "<sdk vertex>"),
                           BuildFragmentSource(fragmentShaderCode));
    // Stage by stage, in the order the frame runs them after its fields; the first failure fails the instance
    // and Clean releases what was made.
    const bool ok = maskField.CreatePrograms(motionEnabled) && (!motionEnabled || motionField.CreatePrograms()) &&
                    stateMemory.CreatePrograms(*this, stateSource) && prePass.CreatePrograms(*this, preSource) &&
                    history.CreatePrograms() && physicsField.CreatePrograms() &&
                    (!lookReads.Any() || lookFields.CreatePrograms(*this, lookSources, lookReads)) &&
                    (!reachSkip || (reach.CreatePrograms() && reachStencil.CreatePrograms())) &&
                    debris.CreatePrograms() && inputStage.CreatePrograms() && scaledOutput.CreatePrograms();
    if (!ok)
        return FF_FAIL;
    // Reached only once every needed program exists, so a failed Init creates no timers.
    passTimers.Create();
    return FF_SUCCESS;
}

void FXBase::Clean() {
    // Forgetting the first frame and the passes that ran makes the next frame after a new Init
    // behave like the first: culling is off for it, and the mask, motion and physics fields that
    // run start over with the clock restarted.
    firstFrameDone = false;
    for (bool& ran : passRan)
        ran = false;
    effectVariants.Release();
    maskField.Release();
    motionField.Release();
    inputStage.Release();
    debris.Release();
    scaledOutput.Release();
    perf.Release();
    passTimers.Release();
    history.Release();
    stateMemory.Release();
    prePass.Release();
    physicsField.Release();
    lookFields.Release();
    reach.Release();
    reachStencil.Release();
}

void FXBase::PerfFrameBegin() { perf.FrameBegin(); }

void FXBase::PerfFrameEnd(int viewportWidth, int viewportHeight, float renderScale) {
    perf.FrameEnd(viewportWidth, viewportHeight, renderScale);
}
