#include "plugin/tintward.h"

#include "generated/embedded_glsl.h"
#include "generated/fx_version.h"
#include "generated/thumbnail.h"

using ffglqs::ParamRange;

namespace {

ffglqs::Plugin* CreateTintward() { return new VUVU_Tintward(); }

const ffglqs::PluginIdentity kIdentity = {
    "Q9TW",            // unique id
    "Orvi Tintward",   // name
    2, 1,              // FFGL API
    FX_VERSION_MAJOR, FX_VERSION_MINOR,   // plugin version, the project's
    ffgl::kTypeEffect,
    "",                // description
    "",                // about
};

// docs/thumbnail.png, rendered by the plugin itself from real footage (scripts/docs).
const ffglqs::PluginThumbnail kThumbnail = {kThumbnailWidth, kThumbnailHeight, kThumbnailRGBA};

ffglqs::PluginRegistration registration(CreateTintward, kIdentity, &kThumbnail);

}  // namespace

VUVU_Tintward::VUVU_Tintward() {
    AddParam(ParamRange::Create("Hue", {0.0f, 1.0f}, 0.15f));
    AddParam(ParamRange::Create("Range", {0.0f, 0.5f}, 0.07f));
    AddParam(ParamRange::Create("Softness", {0.0f, 0.3f}, 0.05f));
    AddParam(ParamRange::Create("Sat_Boost", {0.0f, 2.0f}, 1.2f));
    AddParam(ParamRange::Create("Volume_3D", {0.0f, 1.0f}, 0.0f));
    AddParam(ParamRange::Create("Mix", {0.0f, 1.0f}, 1.0f));
    // shaders/vuvu_tintward.glsl: the VUVU helpers block shared by the VUVU effects, then the colour-keep main.
    // The composer renames that main to fxMainOrv and points "i_uv" at the displaced coordinate, so SETUP reads
    // the picture where the generated main wants it read. The file keeps the words the composer searches for
    // (the body-velocity accessor, the lower-case spring word) out of its text, comments included: their
    // presence would tell the composer that the effect does its own physics and switch the framework's
    // displacement off.
    // Its alpha is the picture's where it reads it (the VUVU finish with the picture's own alpha), so over a
    // transparent picture it draws transparent black and may skip such pixels.
    EnableReachSkip();
    SetupEffect(kVuvuTintwardGLSL, true, 0, 2);
}

VUVU_Tintward::~VUVU_Tintward() = default;
