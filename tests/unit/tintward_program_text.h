#pragma once
// The Tintward program text exactly as the SDK assembles it at GL initialisation, built by hand so shader
// tests need no plugin instance: SDK header, effect inputs, one float uniform per parameter in host order,
// then the composed text.
#include <string>
#include <vector>

#include "generated/embedded_glsl.h"
#include "sdk/plugin.h"
#include "shaders/composer.h"

inline const std::vector<std::string>& TintwardParameterNames() {
    static const std::vector<std::string> names = {
        "Hue",     "Range",        "Softness", "Sat_Boost", "Volume_3D",   "Mix",     "Motion_Mode",
        "Motion",  "Motion_Sens",  "Motion_Decay", "Studio_3D", "Debris",  "Collide", "Ground",
        "Material", "Edge_Smooth", "Inertia",  "Scope",     "Mask_Source", "Luma_Key", "Render_Scale"};
    return names;
}

inline EffectShaderSwitches TintwardSwitches() {
    EffectShaderSwitches switches;
    switches.make3D = true;
    switches.motionReveal = true;
    return switches;
}

inline std::string ProgramText(const std::string& composed) {
    std::string text = ffglqs::kFragmentHeader;
    text += ffglqs::kEffectInputDeclarations;
    for (const std::string& name : TintwardParameterNames())
        text += "uniform float " + name + ";\n";
    return text + composed;
}

inline std::string TintwardProgramText() {
    return ProgramText(ComposeEffectShaderTexts(kVuvuTintwardGLSL, TintwardSwitches()).effect);
}
