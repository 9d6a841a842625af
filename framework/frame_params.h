#pragma once
// Every parameter the frame steers its own passes by, read once at the start of the frame into a typed record.
#include "sdk/plugin.h"

struct FrameParams {
    float motionMode = 0.0f;    // "Motion_Mode"
    float motion = 1.0f;        // "Motion"
    float motionSens = 0.6f;    // "Motion_Sens"
    float motionDecay = 0.92f;  // "Motion_Decay"
    float debris = 0.0f;        // "Debris"
    float collide = 1.0f;       // "Collide"
    float ground = 1.0f;        // "Ground"
    float material = 0.0f;      // "Material"
    float edgeSmooth = 0.8f;    // "Edge_Smooth"
    float inertia = 1.0f;       // "Inertia"
    float scope = 1.0f;         // "Scope"
    float maskSource = 0.0f;    // "Mask_Source"
    float lumaKey = 0.12f;      // "Luma_Key"
    float renderScale = 0.0f;   // "Render_Scale"
    float delay = -1.0f;        // the effect's own "Delay", negative without one
    float studio3D = 0.0f;      // "Studio_3D"
    // "Volume_3D"; an effect without one shades with amounts of its own, so the shading counts as on.
    float volume3D = 1.0f;

    // Options compared with element indices are rounded, halves away from zero.
    int MaterialIndex() const;
    int RenderScaleOption() const;
    bool PersonScope() const { return scope >= 0.5f; }
    // 0 alpha, 1 luma key (handed on unrounded, the mask program rounds it), 2 the whole frame.
    float MaskMode() const { return scope < 0.5f ? 2.0f : maskSource; }
    bool MotionModeOn() const { return motionMode > 0.5f && motion > 0.001f; }
    bool DebrisOn() const { return MaterialIndex() != 0 && debris > 0.001f; }
};

// Reads the record from a plugin's parameters, as the frame took them when it began (Param::FrameValue). The
// parameters are found once by name, after all are registered; a parameter the effect does not have keeps the
// record's default above, which is the one place it is written.
class FrameParamReader {
public:
    void Bind(const ffglqs::Plugin& plugin);
    FrameParams Read() const;

private:
    static constexpr int kCount = 17;
    const ffglqs::Param* params[kCount] = {};
};
