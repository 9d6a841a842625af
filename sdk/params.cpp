/*
 * Keeps parameter values that a host sets and turns them into text. A new value is checked,
 * clamped to the range fixed at construction and stored atomically. Display calls load it and
 * print a number or, for an option, round it to a label's index.
 */
#include "sdk/params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ffglqs {

Param::Param(std::string paramName, ffgl::ParamType paramType, float minimum, float maximum, float initial)
    : name(std::move(paramName)), displayName(name), type(paramType), minValue(minimum), maxValue(maximum),
      defaultValue(initial), value(initial), frameValue(initial) {}

bool Param::SetValue(float newValue) {
    // Tested before the clamp, which would let NaN through because comparisons with it are false.
    if (!std::isfinite(newValue))
        return false;
    value.store(std::min(std::max(newValue, minValue), maxValue), std::memory_order_relaxed);
    return true;
}

const char* Param::DisplayTextOf(float shown) {
    char text[32];
    // Output is cut to 31 characters, so a huge float loses its tail.
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(shown));
    displayText = text;
    return displayText.c_str();
}

ParamRange::ParamRange(const std::string& paramName, Range range, float initial)
    : Param(paramName, ffgl::kParamStandard, range.min, range.max, initial) {}

std::shared_ptr<ParamRange> ParamRange::Create(const std::string& paramName, Range range, float initial) {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<ParamRange>(new ParamRange(paramName, range, initial));
}

// Three labels give the range 0 to 2; an empty list gives 0 to 0, as size() - 1 would wrap.
ParamOption::ParamOption(const std::string& paramName, const std::vector<std::string>& optionLabels,
                         int defaultIndex)
    : Param(paramName, ffgl::kParamOption, 0.0f,
            optionLabels.empty() ? 0.0f : static_cast<float>(optionLabels.size() - 1),
            static_cast<float>(defaultIndex)),
      labels(optionLabels) {}

std::shared_ptr<ParamOption> ParamOption::Create(const std::string& paramName,
                                                 const std::vector<std::string>& labels, int defaultIndex) {
    return std::shared_ptr<ParamOption>(new ParamOption(paramName, labels, defaultIndex));
}

const char* ParamOption::GetElementLabel(size_t element) const {
    return element < labels.size() ? labels[element].c_str() : nullptr;
}

const char* ParamOption::GetDisplayText() {
    const float shown = GetValue();
    // A value between elements takes the nearest: 1.4 shows label 1, 1.5 label 2.
    const long element = std::lround(shown);
    if (element >= 0 && static_cast<size_t>(element) < labels.size())
        return labels[static_cast<size_t>(element)].c_str();
    return DisplayTextOf(shown);
}

}  // namespace ffglqs
