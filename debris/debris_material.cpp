/*
 * Holds the debris material table and turns a chosen row into shader uniforms. An option index
 * first becomes a row through DebrisMaterialRow; the caller then hands that row to one sender for
 * the simulation program and to the other for the render program. Both senders write to the
 * program that is bound, so binding comes first. The table rows are initialised by position, so a
 * new field must take the same place in the struct and in each row.
 */
#include "debris/debris_material.h"

#include <algorithm>

// clang-format off
const DebrisMaterial DebrisMaterialTable[10] = {
    //  mG     mTau   mInh  mPop  mSpin mFlutA mFlutW mStr  mExp mTwk mAdd mLife mSzMin  mSzMax  mSpawn mDrip mQnt mTurb mShape mSizeBy mRest mFric coll
    {  0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0,  0.3f, 0.25f, 0.4f,  1.0f},  // Fragment
    {  4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1,  1.0f, 0.45f, 0.3f,  1.0f},  // Solid
    {  4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.0f, 0.0f,  0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2,  0.5f, 0.1f,  0.6f,  1.0f},  // Leaf Paper
    {  4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f,  0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.0f},  // Water
    {  4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f,  0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.0f},  // Viscous
    { -0.9f,  0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.0f, 0.0f,  2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4,  1.0f, 0.0f,  0.05f, 1.0f},  // Gas Fire
    {  0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5,  0.0f, 0.0f,  0.0f,  0.0f},  // Light
    {  2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f,  0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.0f},  // Sparks
    {  4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f,  0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7,  0.0f, 0.2f,  0.5f,  1.0f},  // Sand Dust
    {  3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8,  0.5f, 0.3f,  0.3f,  1.0f},  // Digital
};
// clang-format on

const char* const kDebrisMaterialLabels[12] = {"None",     "Auto",  "Fragment", "Solid",  "Leaf Paper", "Water",
                                               "Viscous",  "Gas Fire", "Light", "Sparks", "Sand Dust",  "Digital"};

// Options 0 and 1 both take debrisMaterial, so the result cannot tell "None" from "Auto". "Gas
// Fire" is option 7 and gives 7 - 2 = row 5.
int DebrisMaterialRow(int materialIndex, int debrisMaterial) {
    const int row = materialIndex > 1 ? materialIndex - 2 : debrisMaterial;
    // The result indexes a ten-row table directly, so an option of 12, which would give 10, is
    // held at 9, and a negative default becomes 0.
    return std::min(std::max(row, 0), 9);
}

void SendDebrisSimulationUniforms(ffglex::Shader& program, const DebrisMaterial& material, float collide,
                                  float ground, float amount, float inertia) {
    program.Set("mG", material.mG);
    program.Set("mTau", material.mTau);
    program.Set("mInherit", material.mInherit);
    program.Set("mPop", material.mPop);
    program.Set("mSpin", material.mSpin);
    program.Set("mSizeMin", material.mSizeMin);
    program.Set("mSizeMax", material.mSizeMax);
    program.Set("mSpawn", material.mSpawn);
    program.Set("mDrip", material.mDrip);
    program.Set("mTurb", material.mTurb);
    program.Set("mSizeBy", material.mSizeBy);
    program.Set("mRest", material.mRest);
    program.Set("mFric", material.mFric);
    program.Set("mLife", material.mLife);
    // Light has a collideScale of 0, so its mCollide is 0 whatever the setting; the other rows
    // have 1 and pass the setting on unchanged.
    program.Set("mCollide", collide * material.collideScale);
    program.Set("mFloor", ground);
    program.Set("amount", amount);
    program.Set("inertia", inertia);
}

// DebrisRenderFor writes these same nine fields into the shader text as constants, so a change to
// this list needs the matching change there. mLife is the one field the simulation sender sets as
// well.
void SendDebrisRenderUniforms(ffglex::Shader& program, const DebrisMaterial& material) {
    program.Set("mStretch", material.mStretch);
    program.Set("mExpand", material.mExpand);
    program.Set("mTwinkle", material.mTwinkle);
    program.Set("mAdditive", material.mAdditive);
    program.Set("mQuant", material.mQuant);
    program.Set("mFlutA", material.mFlutA);
    program.Set("mFlutW", material.mFlutW);
    program.Set("mLife", material.mLife);
    // An int uniform has to be set through the integer call; GL rejects a float value for it.
    program.SetInt("mShape", material.mShape);
}
