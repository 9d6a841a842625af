#pragma once
// Size of the analysis fields and the frame-rate independent retention factors the analysis passes share.
#include <cstdint>

// Analysis work is done at this width whatever the output size, so its cost never grows with the host.
constexpr int kFieldWidth = 480;

// Field height matching the host viewport's aspect: nearest integer to 480 * height / width (halves away
// from zero), at least 16. A zero side counts as 1, so an empty viewport record gives a square field.
int FieldHeightFor(uint32_t viewportWidth, uint32_t viewportHeight);

// Lowest per-frame blend rate of the temporal stabilisers: 1 - (0.9 * Edge_Smooth)^(60 * dt). Written as a
// power of 60 * dt so that a value tuned at 60 frames per second smooths the same per second at any rate.
double SmoothingFloor(float edgeSmooth, float dt);

// Per-frame fade of the motion histories: clamp(Motion_Decay, 0, 0.999)^(60 * dt); below 1 so trails always end.
double DecayFactor(float motionDecay, float dt);
