#include "host/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool ParseValue(const ParameterDescription& p, const std::string& text, float* value, std::string* error) {
    for (size_t k = 0; k < p.options.size(); ++k) {
        if (p.options[k] == text) {
            *value = p.optionValues.size() > k ? p.optionValues[k] : static_cast<float>(k);
            return true;
        }
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(number)) {
        if (error) {
            *error = p.type == 11 ? "unknown label \"" + text + "\" for " + p.name + " (labels:"
                                  : "\"" + text + "\" is not a number for " + p.name;
            if (p.type == 11) {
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
