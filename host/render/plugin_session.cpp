/*
 * Prepares one command's plugin: a GL context, the loaded module and its description, then the
 * request's setting texts parsed against that description. Open must succeed before
 * ResolveSettings. Resolving starts with the names Open found; when that fails, LearnDisplayNames
 * describes the module again through a live instance and the whole pass is repeated once.
 */
#include "host/render/plugin_session.h"

#include <cstdio>

#include "host/plugin/host_instance.h"
#include "host/plugin/json_preset.h"

bool PluginSession::Open(const std::string& path, std::string* error) {
    if (!gl.Create(false, error) || !module.Load(path, error))
        return false;
    SaySkipped(gl);
    // Set before Describe, so that what the plugin logs while describing itself can already reach
    // standard error.
    module.SetLogCallback(LogPluginToStderr);
    return module.Describe(&description, nullptr, error);
}

bool PluginSession::LearnDisplayNames() {
    if (displayNames)
        return false;
    // Marked before the attempt, so a failed one is not repeated; its error stays in the local
    // string, and the caller keeps the parse error it already had.
    displayNames = true;
    HostInstance instance(module);
    std::string error;
    return instance.Create(16, 16, &error) && module.Describe(&description, instance.Handle(), &error);
}

void SaySkipped(const HeadlessGLContext& gl) {
    for (const std::string& line : gl.Skipped())
        std::fprintf(stderr, "fxhost: skipped %s\n", line.c_str());
}

namespace {

// Presets first, in the order given, then --set: the command line has the last word.
bool ResolveSettingsOnce(const PluginDescription& plugin, const RenderRequest& request,
                         std::vector<ParameterSetting>* settings, std::string* error) {
    for (const std::string& preset : request.presets) {
        std::vector<std::string> entries;
        if (!ReadPreset(preset, &entries, error))
            return false;
        for (const std::string& entry : entries) {
            ParameterSetting setting;
            if (!ParseSetting(plugin, entry, &setting, error)) {
                *error = "preset " + preset + ": " + *error;
                return false;
            }
            settings->push_back(setting);
        }
    }
    for (const std::string& text : request.settings) {
        ParameterSetting setting;
        if (!ParseSetting(plugin, text, &setting, error))
            return false;
        // Duplicates stay in the list in order: a render applies it front to back, so for one
        // parameter the last entry wins.
        settings->push_back(setting);
    }
    return true;
}

}  // namespace

bool ResolveSettings(PluginSession* session, const RenderRequest& request, std::vector<ParameterSetting>* settings,
                     Sweep* sweep, std::string* error) {
    const auto resolve = [&] {
        // A failed first pass may have pushed some entries; without the clear the second pass
        // would add them again.
        settings->clear();
        return ResolveSettingsOnce(session->description, request, settings, error) &&
               (request.sweep.empty() || ParseSweep(session->description, request.sweep, sweep, error));
    };
    if (!resolve() && !(session->LearnDisplayNames() && resolve()))
        return false;
    // A colour given for the hue is said with the number it became, so the user sees what the effect was given.
    if (!request.quiet) {
        for (const ParameterSetting& setting : *settings)
            if (!setting.note.empty())
                std::fprintf(stderr, "fxhost: %s\n", setting.note.c_str());
        if (!request.sweep.empty() && !sweep->note.empty())
            std::fprintf(stderr, "fxhost: %s\n", sweep->note.c_str());
    }
    return true;
}
