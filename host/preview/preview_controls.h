#pragma once
// The panel's controls, one per parameter, built from nothing but the module's answers (names, types, ranges,
// display names, option labels and defaults). Values live here; a changed one is sent to the instance before the
// next frame, and its display text is then asked of the module.
#include <string>
#include <vector>

#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"

enum class ControlKind { kSlider, kInteger, kCombo, kCheckbox, kButton, kReadOnly };

const char* ControlKindName(ControlKind kind);

struct Control {
    ParameterDescription parameter;
    ControlKind kind = ControlKind::kSlider;
    float value = 0.0f;
    std::string display;   // the module's text for the value it holds
    bool changed = true;   // not yet sent
};

class PreviewControls {
public:
    void Build(const PluginDescription& plugin);

    std::vector<Control>& Items() { return controls; }
    const std::vector<Control>& Items() const { return controls; }

    void Set(size_t index, float value);
    void Reset(size_t index);
    void ResetAll();
    // "NAME=VALUE" as --set takes it; a ramp "A..B" holds its first value (a preview has no clip position). A
    // colour given for the hue adds how it was read to notes, when given.
    bool Apply(const PluginDescription& plugin, const std::string& setting, std::string* error,
               std::vector<std::string>* notes = nullptr);
    // As render applies them: the presets in order, then the --set lines, so the command line has the last word.
    bool ApplyAll(const PluginDescription& plugin, const std::vector<std::string>& presets,
                  const std::vector<std::string>& settings, std::string* error,
                  std::vector<std::string>* notes = nullptr);

    // Sends the changed values in index order; an event parameter is sent once and falls back to 0 after.
    void Send(const PluginModule& module, const HostInstance& instance);

    // NAME=VALUE of every parameter (a preset), or only of those away from their defaults (a command line).
    std::vector<std::string> Settings(bool changedOnly) const;
    // One line per control: name, kind, display name, range or labels, value; tab-separated.
    std::string Listing() const;

private:
    std::vector<Control> controls;
};
