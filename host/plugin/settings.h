#pragma once
// Parameter settings given by name on the command line: a value in real units, an option label, or a ramp.
#include <string>
#include <vector>

#include "host/plugin/plugin_module.h"

struct ParameterSetting {
    uint32_t index = 0;
    float from = 0.0f;
    float to = 0.0f;       // equal to from unless the setting is a ramp "A..B"
    bool option = false;   // an option parameter: a ramp steps through whole option values
    std::string note;      // how a colour given for the hue was read ("Hue=orange -> 0.1078"), else empty
};

// Whether a parameter takes a colour for its value: the effect's "Hue" (0..1), which then is set to the hue of
// the colour named (--set Hue=orange, Hue=#ff8000).
bool TakesColour(const ParameterDescription& p);

// "NAME=VALUE" or "NAME=A..B"; refuses unknown names and labels and values outside the range. Where the parameter
// takes a colour, VALUE (or either end of a ramp) may be #RRGGBB, #RGB or a CSS colour name.
bool ParseSetting(const PluginDescription& plugin, const std::string& text, ParameterSetting* out,
                  std::string* error);
// The value at position t of a clip (0 on the first frame, 1 on the last).
float SettingValueAt(const ParameterSetting& setting, double t);
// Position of frame index in a clip of count frames: a ramp reaches its end on the last frame; a single frame is
// the last frame.
double ClipPosition(int64_t index, int64_t count);

// One parameter stepped over several values, each with the text that names it ("Hue=0.25", "Material=Sparks").
struct Sweep {
    uint32_t index = 0;
    std::vector<float> values;
    std::vector<std::string> labels;
    std::string note;  // as ParameterSetting's, for a sweep between colours
};
// "NAME=A..B:N" (N values from A to B, ends included) or "NAME=*" (every label of an option parameter).
bool ParseSweep(const PluginDescription& plugin, const std::string& text, Sweep* out, std::string* error);

// Moments of a clip in seconds, from 0 on and strictly rising: "T1,T2,..." or "A..B:N" (N moments from A to B,
// ends included), at most 256.
bool ParseTimes(const std::string& text, std::vector<double>* times, std::string* error);

// A finite decimal number that is the whole text (no trailing characters).
bool ParseNumber(const char* text, double* value);

// Shortest decimal text that reads back as the same float.
std::string ShortestFloat(float value);
