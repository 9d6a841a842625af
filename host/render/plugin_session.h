#pragma once
// The GL context, the loaded module and what it says about itself, for the length of one command; and the
// settings a request gives it.
#include <string>
#include <vector>

#include "host/gl/gl_context.h"
#include "host/plugin/plugin_module.h"
#include "host/plugin/settings.h"
#include "host/render/render_options.h"

struct PluginSession {
    HeadlessGLContext gl;
    PluginModule module;
    PluginDescription description;

    // The context (the devices passed over said), the module loaded, its log on the error stream, its parameters.
    bool Open(const std::string& path, std::string* error);
    // Display names come from a live instance. One is made for them only when a name is not a saved one: an
    // instance costs the plugin's start-up. False when they were known already or cannot be had.
    bool LearnDisplayNames();

private:
    bool displayNames = false;
};

// "fxhost: skipped ..." for each candidate passed over on the way to the context, so a slow render on the CPU
// is never a surprise.
void SaySkipped(const HeadlessGLContext& gl);

// The settings (presets first, in the order given, then --set: the command line has the last word), and the
// sweep of a sheet, by saved names first and by display names where those are needed.
bool ResolveSettings(PluginSession* session, const RenderRequest& request, std::vector<ParameterSetting>* settings,
                     Sweep* sweep, std::string* error);
