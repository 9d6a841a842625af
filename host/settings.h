#pragma once
// Parameter settings given by name on the command line: a value in real units, an option label, or a ramp.
#include <string>

#include "host/plugin_module.h"

struct ParameterSetting {
    uint32_t index = 0;
    float from = 0.0f;
    float to = 0.0f;   // equal to from unless the setting is a ramp "A..B"
};

// "NAME=VALUE" or "NAME=A..B"; refuses unknown names and labels and values outside the range.
bool ParseSetting(const PluginDescription& plugin, const std::string& text, ParameterSetting* out,
                  std::string* error);
// Shortest decimal text that reads back as the same float.
std::string ShortestFloat(float value);
