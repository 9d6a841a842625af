#pragma once
// The frame's picture and analysis fields as the effect's own programs read them: the effect, its pre pass and
// its state memory bind the same textures on the same units and get the same uniforms.
#include "analysis/texture_units.h"
#include "sdk/fullscreen_pass.h"

struct FrameFields {
    GLuint picture = 0;       // "inputTexture": the host texture or its stabilised copy
    float maxU = 1.0f;        // "maxUV": the part of it that holds the picture
    float maxV = 1.0f;
    GLuint maskField = 0;     // "maskField"
    float texelX = 0.0f;      // "fieldTexel"
    float texelY = 0.0f;
    GLuint motionField = 0;   // "motionField", bound only when the effect has one
    bool withMotion = false;
    GLuint physField = 0;     // "physField"
    GLuint physDisp = 0;      // "physDisp"
    float beatClock = 0.0f;   // "beatClock"
    // The look fields of this frame, 0 until they are formed (and in the pass that forms them).
    GLuint lookField = 0;       // "lookField"
    GLuint lookEdgeField = 0;   // "lookEdgeField"
    GLuint tubeXField = 0;      // "tubeXField"
    GLuint tubeYField = 0;      // "tubeYField"
    float lookMarginX = 0.0f;   // "lookMargin": the slopes' texels beyond the field on each side
    float lookMarginY = 0.0f;
};

inline void BindFrameFields(ScopedPassTextures& textures, const FrameFields& fields) {
    ffglex::Shader& program = textures.Program();
    textures.Bind(kPictureUnit, "inputTexture", fields.picture);
    textures.Bind(kMaskFieldUnit, "maskField", fields.maskField);
    // Without a motion field the sampler is named all the same, with nothing on its unit (see EchoHistory::Bind).
    textures.Bind(kMotionFieldUnit, "motionField", fields.withMotion ? fields.motionField : 0);
    textures.Bind(kPhysFieldUnit, "physField", fields.physField);
    textures.Bind(kPhysDispUnit, "physDisp", fields.physDisp);
    textures.Bind(kLookFieldUnit, "lookField", fields.lookField);
    textures.Bind(kLookEdgeFieldUnit, "lookEdgeField", fields.lookEdgeField);
    textures.Bind(kTubeXFieldUnit, "tubeXField", fields.tubeXField);
    textures.Bind(kTubeYFieldUnit, "tubeYField", fields.tubeYField);
    program.Set("maxUV", fields.maxU, fields.maxV);
    program.Set("fieldTexel", fields.texelX, fields.texelY);
    program.Set("beatClock", fields.beatClock);
    program.Set("lookMargin", fields.lookMarginX, fields.lookMarginY);
}
