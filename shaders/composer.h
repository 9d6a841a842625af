#pragma once
// Composition of an effect's fragment program from its source and the framework's shader texts, and the
// rewriting of unsafe built-in calls into their guarded fx versions.
#include <string>

#include "sdk/shader_source.h"

// One rewriting rule applied to completion over text, in place: every call of `name` that starts a word
// (not after a letter, digit, "_" or ".") and is followed, after blanks or tabs only, by "(" is renamed to
// `replacement`. The blanks stay; a name followed by a line break or by the end of the text stays.
void ReplaceCalls(std::string& text, const std::string& name, const std::string& replacement);

// The seven rules in order: smoothstep, normalize, sqrt, pow, atan, log2, log.
std::string RewriteSafeCalls(const std::string& text);

struct EffectShaderSwitches {
    bool make3D = false;
    bool motionReveal = false;
    bool pre = false;
    bool state = false;
};

struct ComposedEffectShader {
    std::string effect;  // defines block + safe math + rewritten (library + effect + generated main)
    std::string pre;     // empty unless switches.pre
    std::string state;   // empty unless switches.state
    bool genericInertia = false;
    // The effect calls the volume shading (vol3D) or the Studio 3D look (make3DPM, rimTube3) itself: they read the
    // look fields.
    bool volumeLook = false;
    bool studioLook = false;
    // The same three texts with the file and line every line came from, for the compile error log.
    ffglex::ShaderSource effectSource;
    ffglex::ShaderSource preSource;
    ffglex::ShaderSource stateSource;
    // The look-field programs (analysis/look_fields.h): the slopes, and the Studio 3D look's own.
    ffglex::ShaderSource lookSources[2];
};

// Builds the composed effect text and, when switched on, the pre-pass and state-memory variants. The SDK puts
// its header and the parameter uniforms in front of each. A null text counts as an empty one; the effect's
// lines are attributed to source.name.
ComposedEffectShader ComposeEffectShaderTexts(const ffglex::GLSLFile& source, const EffectShaderSwitches& switches);
// The same for an effect text that is not a file; its lines are attributed to "<effect>".
ComposedEffectShader ComposeEffectShaderTexts(const char* source, const EffectShaderSwitches& switches);
