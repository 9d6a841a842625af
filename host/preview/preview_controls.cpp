/*
 * Keeps one control per plugin parameter and passes changed values on to a live instance. Build
 * comes first and replaces the whole list; Set and the methods built on it then only store a value
 * and mark it changed. Nothing reaches the plugin until Send, which delivers the marked values and
 * refreshes their display text. Settings and Listing read the stored values, so they also work
 * without a Send.
 */
#include "host/preview/preview_controls.h"

#include <cmath>

#include "host/plugin/json_preset.h"
#include "host/plugin/settings.h"
#include "host/preview/setting_text.h"

namespace {

// Types not named here, hue and standard among them, become sliders.
ControlKind KindOf(uint32_t type) {
    switch (type) {
    case ffgl::kParamOption: return ControlKind::kCombo;
    case ffgl::kParamBoolean: return ControlKind::kCheckbox;
    case ffgl::kParamEvent: return ControlKind::kButton;
    case ffgl::kParamInteger: return ControlKind::kInteger;
    // Text, file and buffer parameters carry no float a slider could move.
    case ffgl::kParamText:
    case ffgl::kParamFile:
    case ffgl::kParamBuffer: return ControlKind::kReadOnly;
    default: return ControlKind::kSlider;
    }
}

}  // namespace

const char* ControlKindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::kSlider: return "slider";
    case ControlKind::kInteger: return "integer";
    case ControlKind::kCombo: return "combo";
    case ControlKind::kCheckbox: return "checkbox";
    case ControlKind::kButton: return "button";
    case ControlKind::kReadOnly: return "read-only";
    }
    return "?";
}

void PreviewControls::Build(const PluginDescription& plugin) {
    controls.clear();
    for (const ParameterDescription& p : plugin.parameters) {
        Control control;
        control.parameter = p;
        control.kind = KindOf(p.type);
        control.value = p.defaultValue;
        control.display = ValueText(p, p.defaultValue);
        controls.push_back(control);
    }
}

// An equal value leaves the mark alone, so Send makes no needless calls. The mark isn't taken back
// either: going from 0.2 to 0.5 and back before a Send still sends 0.2. index must be below the
// number of controls, and value is not clamped.
void PreviewControls::Set(size_t index, float value) {
    Control& c = controls[index];
    if (c.value != value) {
        c.value = value;
        c.changed = true;
    }
}

void PreviewControls::Reset(size_t index) { Set(index, controls[index].parameter.defaultValue); }

void PreviewControls::ResetAll() {
    for (size_t i = 0; i < controls.size(); ++i)
        Reset(i);
}

bool PreviewControls::Apply(const PluginDescription& plugin, const std::string& text, std::string* error,
                            std::vector<std::string>* notes) {
    ParameterSetting setting;
    if (!ParseSetting(plugin, text, &setting, error))
        return false;
    if (notes && !setting.note.empty())
        notes->push_back(setting.note);
    // A control holds a single value, so only the start of a ramp is used: 0.2..0.8 sets 0.2.
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].parameter.index == setting.index)
            Set(i, setting.from);
    return true;
}

// Presets go first in the order given, then the single settings, so a later entry for the same
// parameter wins. Entries applied before a failure stay applied. notes may be null, error may not.
bool PreviewControls::ApplyAll(const PluginDescription& plugin, const std::vector<std::string>& presets,
                               const std::vector<std::string>& settings, std::string* error,
                               std::vector<std::string>* notes) {
    for (const std::string& preset : presets) {
        std::vector<std::string> entries;
        if (!ReadPreset(preset, &entries, error))
            return false;
        for (const std::string& entry : entries)
            if (!Apply(plugin, entry, error, notes)) {
                *error = "preset " + preset + ": " + *error;
                return false;
            }
    }
    for (const std::string& setting : settings)
        if (!Apply(plugin, setting, error, notes))
            return false;
    return true;
}

void PreviewControls::Send(const PluginModule& module, const HostInstance& instance) {
    for (Control& c : controls) {
        if (!c.changed || c.kind == ControlKind::kReadOnly)
            continue;
        instance.SetParameter(c.parameter.index, c.value);
        // The text is asked for after the value is set, so that it describes the new value.
        // ValueText stands in when the plugin returns none.
        const auto* text = static_cast<const char*>(
            module.Call(ffgl::kGetParameterDisplay, c.parameter.index, instance.Handle()).PointerValue);
        c.display = text ? text : ValueText(c.parameter, c.value);
        c.changed = false;
        // An event fires once: the next frame sees it released.
        if (c.kind == ControlKind::kButton && c.value != 0.0f) {
            // The release is marked as a change after the mark was cleared above. A press stored
            // as 1 is thus sent as 1 now and as 0 by the next Send, where the zero value ends the
            // cycle.
            c.value = 0.0f;
            c.changed = true;
        }
    }
}

std::vector<std::string> PreviewControls::Settings(bool changedOnly) const {
    std::vector<std::string> settings;
    for (const Control& c : controls) {
        // A button's value is only a passing press, and read-only parameters are never sent, so
        // neither belongs among the settings.
        if (c.kind == ControlKind::kReadOnly || c.kind == ControlKind::kButton)
            continue;
        if (!changedOnly || c.value != c.parameter.defaultValue)
            settings.push_back(SettingText(c.parameter, c.value));
    }
    return settings;
}

std::string PreviewControls::Listing() const {
    std::string text;
    for (const Control& c : controls) {
        const ParameterDescription& p = c.parameter;
        std::string range;
        if (c.kind == ControlKind::kCombo) {
            for (size_t k = 0; k < p.options.size(); ++k)
                range += (k ? "|" : "") + p.options[k];
        } else {
            range = ShortestFloat(p.minValue) + ".." + ShortestFloat(p.maxValue);
        }
        // Five fields divided by tabs make up a line. The value comes from ValueText and not from
        // display, which is out of date between a Set and the next Send.
        text += p.name + "\t" + ControlKindName(c.kind) + "\t" + p.displayName + "\t" + range + "\t" +
                ValueText(p, c.value) + "\n";
    }
    return text;
}
