/*
 * Writes a value as its option label where one matches exactly, otherwise as a number.
 */
#include "host/preview/setting_text.h"

#include "host/plugin/settings.h"

std::string ValueText(const ParameterDescription& parameter, float value) {
    if (parameter.type == ffgl::kParamOption) {
        for (size_t k = 0; k < parameter.options.size(); ++k) {
            // An option with no listed value counts as its index, so the third label stands for 2.
            const float optionValue = k < parameter.optionValues.size() ? parameter.optionValues[k]
                                                                        : static_cast<float>(k);
            if (optionValue == value)
                return parameter.options[k];
        }
    }
    return ShortestFloat(value);
}

std::string SettingText(const ParameterDescription& parameter, float value) {
    return parameter.name + "=" + ValueText(parameter, value);
}
