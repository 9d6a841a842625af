/*
 * Turns NAME=VALUE text into checked numbers for a plugin's parameters, and a ramp into its value
 * at a given position. PluginDescription::Find resolves the name, then ParseValue reads the value,
 * or each end of a ramp. A sweep is a ramp with a step count: ParseSweep hands NAME=A..B to
 * ParseSetting and samples the result through SettingValueAt, so both follow the same rules.
 * ParseSetting, ParseSweep and ParseTimes write their result only once the whole text has passed,
 * so a failed call leaves the caller's old result as it was.
 */
#include "host/plugin/settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/plugin/colour_names.h"
#include "host/plugin/name_match.h"

namespace {

// The order of the tries decides what a text means: colour, then option label, then number. A
// label "2" therefore gives the value of that option, not the number 2. The colour flag is set but
// never cleared, so one flag can be passed for both ends of a ramp and tells whether either was a
// colour.
bool ParseValue(const ParameterDescription& p, const std::string& text, float* value, std::string* error,
                bool* colour = nullptr) {
    if (TakesColour(p) && LooksLikeColour(text)) {
        std::string why;
        if (!ParseColourHue(text, value, &why)) {
            if (error)
                *error = p.name + ": " + why;
            return false;
        }
        if (colour)
            *colour = true;
        return true;
    }
    // An option without a value of its own counts as its position: with no optionValues, the third
    // label gives 2. OptionLabel and ParseSweep use the same fallback, and the three must agree
    // for a label to survive the way to a value and back.
    for (size_t k = 0; k < p.options.size(); ++k) {
        if (SameName(p.options[k], text)) {
            *value = p.optionValues.size() > k ? p.optionValues[k] : static_cast<float>(k);
            return true;
        }
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't use, so "0.5x" leaves end on the x and is
    // refused. It also reads "nan" and "inf", and turns "1e999" into infinity. The finite test has
    // to come before the range test, because a NaN is neither below the minimum nor above the
    // maximum and would pass it.
    if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(number)) {
        if (error && p.type == ffgl::kParamOption) {
            *error = "unknown label \"" + text + "\" for " + p.name;
            const std::string nearest = NearestName(text, p.options);
            if (!nearest.empty())
                *error += ": did you mean \"" + nearest + "\"?";
            *error += " (labels:";
            for (const std::string& label : p.options)
                *error += " \"" + label + "\"";
            *error += ")";
        } else if (error) {
            if (TakesColour(p)) {
                const std::string nearest = NearestColourName(text);
                *error = "\"" + text + "\" is neither a number nor a colour for " + p.name +
                         (nearest.empty() ? std::string() : ": did you mean " + nearest + "?") +
                         " (a colour is #RRGGBB, #RGB or a CSS colour name such as orange)";
            } else {
                *error = "\"" + text + "\" is not a number for " + p.name;
            }
        }
        return false;
    }
    // Only typed numbers are held to the range; labels and colours have returned by now. A number
    // for an option parameter need not match one of its option values.
    if (number < p.minValue || number > p.maxValue) {
        if (error)
            *error = "value " + text + " is outside the range of " + p.name + " (" + ShortestFloat(p.minValue) +
                     " .. " + ShortestFloat(p.maxValue) + ")";
        return false;
    }
    *value = static_cast<float>(number);
    return true;
}

// The nearest name when one is near (the display name, as info shows it first), and every saved name.
std::string UnknownParameter(const PluginDescription& plugin, const std::string& name) {
    std::vector<std::string> names;
    for (const ParameterDescription& p : plugin.parameters) {
        names.push_back(p.name);
        names.push_back(p.displayName);
    }
    std::string text = "unknown parameter \"" + name + "\"";
    const std::string nearest = NearestName(name, names);
    if (!nearest.empty())
        text += ": did you mean \"" + nearest + "\"?";
    text += " (parameters: ";
    for (size_t k = 0; k < plugin.parameters.size(); ++k)
        text += (k ? ", " : "") + plugin.parameters[k].name;
    return text + ")";
}

// Four decimals tell a hue as closely as a slider shows it; the value set is the exact one.
std::string HueText(float hue) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.4f", static_cast<double>(hue));
    return buffer;
}

}  // namespace

// ParseValue takes a colour's hue without a range test, so a parameter on another scale, such as
// 0..360, has to be turned away here.
bool TakesColour(const ParameterDescription& p) {
    // A hue-typed parameter says what it is; the effect's own "Hue" is a standard one over 0..1.
    const bool hue = p.type == ffgl::kParamHue || (p.type == ffgl::kParamStandard && SameName(p.name, "Hue"));
    return hue && p.minValue == 0.0f && p.maxValue == 1.0f;
}

std::string ShortestFloat(float value) {
    char buffer[32];
    // Nine significant digits are enough to tell any two floats apart, so the loop ends with a
    // text that reads back exactly. For 0.25 one digit gives "0.2", which is another float, and
    // two digits give "0.25", which stops the search.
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
            *error = UnknownParameter(plugin, name);
        return false;
    }
    const ParameterDescription& p = plugin.parameters[static_cast<size_t>(index)];
    ParameterSetting setting;
    setting.index = static_cast<uint32_t>(index);
    setting.option = p.type == ffgl::kParamOption;
    // The first ".." splits the ramp, so "0.5..1" gives "0.5" and "1", and "0...5" gives "0" and
    // ".5". An end left empty fails in ParseValue.
    const size_t dots = value.find("..");
    bool colour = false;
    if (dots != std::string::npos) {
        if (!ParseValue(p, value.substr(0, dots), &setting.from, error, &colour) ||
            !ParseValue(p, value.substr(dots + 2), &setting.to, error, &colour))
            return false;
    } else {
        if (!ParseValue(p, value, &setting.from, error, &colour))
            return false;
        // With equal ends SettingValueAt gives the same value at every position, so callers need
        // no separate case for a fixed setting.
        setting.to = setting.from;
    }
    if (colour)
        setting.note = name + "=" + value + " -> " + HueText(setting.from) +
                       (dots != std::string::npos ? ".." + HueText(setting.to) : std::string()) +
                       " (the colour's hue, as the effect measures it)";
    *out = setting;
    return true;
}

// Options are rounded because a ramp passes between them: from 0 to 3 at t = 0.5 the value is 1.5,
// which becomes 2. t is not clamped, so a t outside 0..1 runs past the ends.
float SettingValueAt(const ParameterSetting& setting, double t) {
    const double value = setting.from + (static_cast<double>(setting.to) - setting.from) * t;
    return static_cast<float>(setting.option ? std::round(value) : value);
}

// Dividing by count - 1 puts the last frame at exactly 1: of 5 frames, index 2 lies at 2/4 = 0.5.
// A count of 1 or less gives 1.0 and avoids a division by zero.
double ClipPosition(int64_t index, int64_t count) {
    return count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 1.0;
}

namespace {

std::string OptionLabel(const ParameterDescription& p, float value) {
    // The match is exact. A ramp over options valued 0, 10 and 20 can land on 5, which has no
    // label and is shown as a number.
    for (size_t k = 0; k < p.options.size(); ++k) {
        const float optionValue = p.optionValues.size() > k ? p.optionValues[k] : static_cast<float>(k);
        if (optionValue == value)
            return p.options[k];
    }
    return ShortestFloat(value);
}

// "A..B:N" split into "A..B" and N, N from 2 to 256.
bool SplitSteps(const std::string& text, std::string* range, long* steps) {
    // The last colon is the one that counts. range and steps may be written even when the result
    // is false, so they mean something only after true. The lower limit of 2 also keeps the
    // callers' division by steps - 1 away from zero, and a count too large for a long fails the
    // upper limit.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    char* end = nullptr;
    *steps = std::strtol(text.c_str() + colon + 1, &end, 10);
    *range = text.substr(0, colon);
    return end != text.c_str() + colon + 1 && *end == '\0' && *steps >= 2 && *steps <= 256;
}

// Three significant digits read better under a thumbnail than the float's shortest exact text.
std::string SweepNumber(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.3g", static_cast<double>(value));
    return buffer;
}

}  // namespace

// Unlike in ParseSetting, error must not be null here.
bool ParseSweep(const PluginDescription& plugin, const std::string& text, Sweep* out, std::string* error) {
    const size_t equals = text.find('=');
    const int index = equals == std::string::npos ? -1 : plugin.Find(text.substr(0, equals));
    if (equals == std::string::npos || equals == 0) {
        *error = "a sweep is NAME=A..B:N or NAME=*, got \"" + text + "\"";
        return false;
    }
    const std::string name = text.substr(0, equals);
    if (index < 0) {
        *error = UnknownParameter(plugin, name);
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
    std::string ends;
    long steps = 0;
    if (!SplitSteps(range, &ends, &steps)) {
        *error = "a sweep is NAME=A..B:N with N from 2 to 256, or NAME=*, got \"" + text + "\"";
        return false;
    }
    ParameterSetting setting;
    if (!ParseSetting(plugin, name + "=" + ends, &setting, error))
        return false;
    sweep.note = setting.note;
    // Both ends are included: "Hue=0..1:5" divides by 4 and gives 0, 0.25, 0.5, 0.75 and 1. An
    // option ramp with more steps than options repeats values, and the repeats are kept: 0..2 in 5
    // steps rounds to 0, 1, 1, 2, 2.
    for (long k = 0; k < steps; ++k) {
        const float value = SettingValueAt(setting, static_cast<double>(k) / static_cast<double>(steps - 1));
        sweep.values.push_back(value);
        sweep.labels.push_back(name + "=" + (setting.option ? OptionLabel(p, value) : SweepNumber(value)));
    }
    *out = sweep;
    return true;
}

namespace {

// Plain decimal seconds: no sign, no spaces (strtod would skip leading ones only).
bool ParseSeconds(const std::string& text, double* seconds) {
    // Looking at the first character keeps out "-1", "+1", " 1", "inf" and "nan", which strtod
    // would take. A lone "." passes here, but strtod reads nothing from it and leaves end on the
    // dot, so it fails below.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return false;
    char* end = nullptr;
    *seconds = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(*seconds);
}

}  // namespace

bool ParseTimes(const std::string& text, std::vector<double>* times, std::string* error) {
    const std::string usage = "--times wants seconds T1,T2,... rising from 0 on, or A..B:N, got \"" + text + "\"";
    std::vector<double> parsed;
    const size_t dots = text.find("..");
    if (dots != std::string::npos) {
        std::string range;
        long steps = 0;
        double from = 0.0;
        double to = 0.0;
        if (!SplitSteps(text, &range, &steps) || range.find("..") != dots ||
            !ParseSeconds(range.substr(0, dots), &from) || !ParseSeconds(range.substr(dots + 2), &to)) {
            *error = usage;
            return false;
        }
        for (long k = 0; k < steps; ++k)
            parsed.push_back(from + (to - from) * static_cast<double>(k) / static_cast<double>(steps - 1));
    } else {
        size_t begin = 0;
        // Each round reads up to the next comma. An empty piece fails in ParseSeconds, which
        // refuses "1,,2", a trailing comma and an empty text alike.
        while (true) {
            const size_t comma = text.find(',', begin);
            double seconds = 0.0;
            if (!ParseSeconds(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin),
                              &seconds)) {
                *error = usage;
                return false;
            }
            parsed.push_back(seconds);
            if (comma == std::string::npos)
                break;
            begin = comma + 1;
        }
    }
    // This check serves both forms: it refuses "1,1" and "3,2" as well as ranges that stand still
    // or fall, such as "2..2:3" and "5..1:3".
    for (size_t k = 1; k < parsed.size(); ++k) {
        if (!(parsed[k] > parsed[k - 1])) {
            *error = usage;
            return false;
        }
    }
    // Only a list can get this far with too many moments, since SplitSteps has already capped a
    // range at 256.
    if (parsed.size() > 256) {
        *error = "--times takes at most 256 moments, got " + std::to_string(parsed.size());
        return false;
    }
    *times = parsed;
    return true;
}

// Signs and leading spaces are accepted, unlike in ParseSeconds. value is written even on failure,
// so use it only after true; text must not be null.
bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*value);
}
