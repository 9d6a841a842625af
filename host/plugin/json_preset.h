#pragma once
// A preset file: one JSON object of parameter name -> value, where a value is a number in the parameter's units
// or a string (an option label, or a ramp "A..B"). {"Hue": 0.08, "Material": "Sparks", "Mix": "0..1"}
#include <string>
#include <vector>

// The entries as "NAME=VALUE" texts for ParseSetting, in file order; a malformed file gives one message with
// the line and column of the fault.
bool ReadPreset(const std::string& path, std::vector<std::string>* settings, std::string* error);
// The same for text already in memory (name is used in messages).
bool ParsePreset(const std::string& text, const std::string& name, std::vector<std::string>* settings,
                 std::string* error);

// The preset for "NAME=VALUE" texts, in their order, that ParsePreset reads back as the same texts.
std::string FormatPreset(const std::vector<std::string>& settings);
// FormatPreset into a file, replaced whole or left as it was.
bool WritePreset(const std::string& path, const std::vector<std::string>& settings, std::string* error);
