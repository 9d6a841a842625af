#pragma once
// The ten debris materials and how a row becomes the uniforms of the simulation and render programs.
#include <cstdint>

#include "sdk/shader.h"

// One material row. Every field but the last is sent as the uniform of the same name; the layout is a flat
// run of 23 four-byte values so the table stays a plain constant array.
struct DebrisMaterial {
    float mG;         // gravity, frame heights / s^2, positive down; 0 <= mG < 0.5 selects the floating rule
    float mTau;       // velocity time constant, s
    float mInherit;   // share of the body's velocity taken at birth
    float mPop;       // outward kick at birth (and depth kick)
    float mSpin;      // spin rate scale at birth, rad/s
    float mFlutA;     // sideways flutter amplitude
    float mFlutW;     // flutter angular frequency, rad/s of age; 0 = none
    float mStretch;   // stretch along travel, growing with speed
    float mExpand;    // growth over life
    float mTwinkle;   // brightness twinkle of glints and sparks, 0..1
    float mAdditive;  // additive share of a cloud piece, 0..1
    float mLife;      // nominal life span, s
    float mSizeMin;   // smallest nominal radius, frame heights
    float mSizeMax;   // largest nominal radius, frame heights
    float mSpawn;     // spawn-rate multiplier
    float mDrip;      // 1 = drips from still undersides
    float mQuant;     // 1 = positions snap to a grid of the piece's size
    float mTurb;      // random turbulence strength
    int32_t mShape;   // shape and shading code 0..8
    float mSizeBy;    // how body speed picks the size: + bigger, - smaller, magnitude = strength
    float mRest;      // restitution on body, floor and walls
    float mFric;      // friction on body and floor
    float collideScale;  // factor on "Collide"; no uniform of its own
};
static_assert(sizeof(DebrisMaterial) == 92, "23 packed four-byte values");

// Rows: Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks, Sand Dust, Digital.
extern const DebrisMaterial DebrisMaterialTable[10];

// The "Material" option labels in host order: "None", "Auto", then one per table row.
extern const char* const kDebrisMaterialLabels[12];

// Table row for a "Material" option index: index - 2 for a named material, else the effect's own default row
// (debrisMaterial); always clamped to a valid row.
int DebrisMaterialRow(int materialIndex, int debrisMaterial);

// Sends the simulation's material and settings uniforms to the bound program. collide, ground, amount and
// inertia are the "Collide", "Ground", "Debris" and "Inertia" values.
void SendDebrisSimulationUniforms(ffglex::Shader& program, const DebrisMaterial& material, float collide,
                                  float ground, float amount, float inertia);

// Sends the render program's material uniforms to the bound program.
void SendDebrisRenderUniforms(ffglex::Shader& program, const DebrisMaterial& material);
