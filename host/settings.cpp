/*
 * Turns command-line text such as NAME=VALUE, NAME=A..B or NAME=A..B:N into numbers checked
 * against a plugin's parameter descriptions, and numbers back into short text. A setting is held
 * as two ends, equal when there is no ramp, and is read at a position from 0 to 1. A sweep goes
 * through the same parsing and interpolation to list its values with a label for each. The parsers
 * write their result only on success.
 */
#include "host/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Labels are tried before numbers, so an option whose label looks like a number is matched by
// label. A plain number within the range is accepted for an option too.
bool ParseValue(const ParameterDescription& p, const std::string& text, float* value, std::string* error) {
    for (size_t k = 0; k < p.options.size(); ++k) {
        // The match is exact, case included. A label without an entry in optionValues stands for
        // its position, so the third label gives 2.
        if (p.options[k] == text) {
            *value = p.optionValues.size() > k ? p.optionValues[k] : static_cast<float>(k);
            return true;
        }
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "5x" is refused. NaN has to be stopped here because it
    // would pass both range comparisons below.
    if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(number)) {
        if (error) {
            *error = p.type == ffgl::kParamOption ? "unknown label \"" + text + "\" for " + p.name + " (labels:"
                                  : "\"" + text + "\" is not a number for " + p.name;
            if (p.type == ffgl::kParamOption) {
                for (const std::string& label : p.options)
                    *error += " \"" + label + "\"";
                *error += ")";
            }
        }
        return false;
    }
    if (number < p.minValue || number > p.maxValue) {
        if (error)
            *error = "value " + text + " is outside the range of " + p.name + " (" + ShortestFloat(p.minValue) +
                     " .. " + ShortestFloat(p.maxValue) + ")";
        return false;
    }
    *value = static_cast<float>(number);
    return true;
}

}  // namespace

std::string ShortestFloat(float value) {
    char buffer[32];
    // Nine significant digits tell any two finite floats apart, so the loop ends on text that
    // reads back equal. 0.1f stops at one digit; the float nearest 1/3 needs eight, "0.33333334".
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof(buffer), "%.*g", precision, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

bool ParseSetting(const PluginDescription& plugin, const std::string& text, ParameterSetting* out,
                  std::string* error) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        if (error)
            *error = "a setting is NAME=VALUE, got \"" + text + "\"";
        return false;
    }
    const std::string name = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    const int index = plugin.Find(name);
    if (index < 0) {
        if (error)
            *error = "unknown parameter \"" + name + "\"";
        return false;
    }
    const ParameterDescription& p = plugin.parameters[static_cast<size_t>(index)];
    ParameterSetting setting;
    setting.index = static_cast<uint32_t>(index);
    setting.option = p.type == ffgl::kParamOption;
    // Each end of a ramp goes through ParseValue, so labels work as ends and the second may be
    // lower than the first.
    const size_t dots = value.find("..");
    if (dots != std::string::npos) {
        if (!ParseValue(p, value.substr(0, dots), &setting.from, error) ||
            !ParseValue(p, value.substr(dots + 2), &setting.to, error))
            return false;
    } else {
        if (!ParseValue(p, value, &setting.from, error))
            return false;
        setting.to = setting.from;
    }
    *out = setting;
    return true;
}

// Interpolates linearly, with t = 0 at from and t = 1 at to. Options are rounded to whole values:
// a ramp 0..3 at t = 0.5 gives 1.5, then 2.
float SettingValueAt(const ParameterSetting& setting, double t) {
    const double value = setting.from + (static_cast<double>(setting.to) - setting.from) * t;
    return static_cast<float>(setting.option ? std::round(value) : value);
}

// The first of several frames is at 0 and the last at 1, so index 2 of 5 gives 0.5. A count of one
// or less gives 1.0, the end of a ramp, and avoids dividing by zero.
double ClipPosition(int64_t index, int64_t count) {
    return count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 1.0;
}

namespace {

// Reverses the label lookup of ParseValue; a value that matches no label is shown as a number.
std::string OptionLabel(const ParameterDescription& p, float value) {
    for (size_t k = 0; k < p.options.size(); ++k) {
        const float optionValue = p.optionValues.size() > k ? p.optionValues[k] : static_cast<float>(k);
        if (optionValue == value)
            return p.options[k];
    }
    return ShortestFloat(value);
}

// Three significant digits read better under a thumbnail than the float's shortest exact text.
std::string SweepNumber(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.3g", static_cast<double>(value));
    return buffer;
}

}  // namespace

// Here error must not be null, unlike in ParseSetting.
bool ParseSweep(const PluginDescription& plugin, const std::string& text, Sweep* out, std::string* error) {
    const size_t equals = text.find('=');
    const int index = equals == std::string::npos ? -1 : plugin.Find(text.substr(0, equals));
    if (equals == std::string::npos || equals == 0) {
        *error = "a sweep is NAME=A..B:N or NAME=*, got \"" + text + "\"";
        return false;
    }
    const std::string name = text.substr(0, equals);
    if (index < 0) {
        *error = "unknown parameter \"" + name + "\"";
        return false;
    }
    const ParameterDescription& p = plugin.parameters[static_cast<size_t>(index)];
    const std::string range = text.substr(equals + 1);
    Sweep sweep;
    sweep.index = static_cast<uint32_t>(index);
    if (range == "*") {
        if (p.type != ffgl::kParamOption || p.options.empty()) {
            *error = name + " has no option labels to sweep; use " + name + "=A..B:N";
            return false;
        }
        for (size_t k = 0; k < p.options.size(); ++k) {
            sweep.values.push_back(p.optionValues.size() > k ? p.optionValues[k] : static_cast<float>(k));
            sweep.labels.push_back(name + "=" + p.options[k]);
        }
        *out = sweep;
        return true;
    }
    const size_t colon = range.rfind(':');
    char* end = nullptr;
    const long steps = colon == std::string::npos ? 0 : std::strtol(range.c_str() + colon + 1, &end, 10);
    // The missing colon is tested first because end is still null then. At least two steps keep
    // the divisor steps - 1 above zero.
    if (colon == std::string::npos || end == range.c_str() + colon + 1 || *end != '\0' || steps < 2 ||
        steps > 256) {
        *error = "a sweep is NAME=A..B:N with N from 2 to 256, or NAME=*, got \"" + text + "\"";
        return false;
    }
    ParameterSetting ends;
    if (!ParseSetting(plugin, name + "=" + range.substr(0, colon), &ends, error))
        return false;
    for (long k = 0; k < steps; ++k) {
        // Both ends are included: 0..1:5 gives 0, 0.25, 0.5, 0.75, 1. Rounded options can repeat:
        // 0..2:5 gives 0, 1, 1, 2, 2.
        const float value = SettingValueAt(ends, static_cast<double>(k) / static_cast<double>(steps - 1));
        sweep.values.push_back(value);
        sweep.labels.push_back(name + "=" + (ends.option ? OptionLabel(p, value) : SweepNumber(value)));
    }
    *out = sweep;
    return true;
}
