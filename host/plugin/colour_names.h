#pragma once
// Colours given by name or in hexadecimal where a parameter is the effect's "Hue": a VJ names the colour to keep
// (--set Hue=orange, #ff8000), and the host sets the hue of that colour in the effect's own convention.
#include <cstdint>
#include <string>

// The effect keeps a colour only from this saturation on (smoothstep(0.15, 0.3, saturation) in
// shaders/vuvu_tintward.glsl): a paler colour is grey to it, and its hue means nothing.
constexpr float kLeastKeptSaturation = 0.15f;

struct ColourHue {
    float hue = 0.0f;         // in turns, 0 up to 1, as rgb2hsv of the effect gives it
    float saturation = 0.0f;  // (max - min) / max
};

// The hue and saturation of an 8-bit colour 0xRRGGBB, as the effect's rgb2hsv computes them.
ColourHue HueOfRGB(uint32_t rgb);
// A CSS colour name (any case; spaces, '_' and '-' ignored: "Dark Orange", dark_orange) as 0xRRGGBB.
bool FindNamedColour(const std::string& name, uint32_t* rgb);
// The CSS colour name nearest to a typo, or "" when none is near.
std::string NearestColourName(const std::string& typed);
// Whether a value is meant as a colour: it starts with '#' or is a CSS colour name.
bool LooksLikeColour(const std::string& text);
// The hue of "#RRGGBB", "#RGB" or a CSS colour name; refuses a malformed text, an unknown name and a colour
// the effect takes for grey (below kLeastKeptSaturation), with the reason.
bool ParseColourHue(const std::string& text, float* hue, std::string* error);
