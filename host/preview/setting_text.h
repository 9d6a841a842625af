#pragma once
// A parameter's value written the way it is typed: what --set and presets take, and what ParseSetting reads back
// as the very same float.
#include <string>

#include "host/plugin/plugin_module.h"

// An option's label, or the shortest decimal of the value.
std::string ValueText(const ParameterDescription& parameter, float value);
// "NAME=VALUE".
std::string SettingText(const ParameterDescription& parameter, float value);
