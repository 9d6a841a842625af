/*
 * Runs the preview command: it parses the request, then prints the help, lists the controls or
 * opens a live session. The first two return before a PreviewSession exists. For a live session
 * the output names are checked first, and Run is reached only if Open succeeds.
 */
#include "host/preview/preview_command.h"

#include <cstdio>
#include <string>

#include "host/gl/gl_context.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"
#include "host/preview/preview_controls.h"
#include "host/preview/preview_request.h"
#include "host/preview/preview_session.h"
#include "host/render/exit_status.h"
#include "host/render/output_guard.h"

namespace {

// The controls the panel would build, with the settings applied, on the headless context render uses: listing
// them needs no window, so no display.
int ListControls(const PreviewRequest& request) {
    // The order of these declarations matters: locals are destroyed in reverse, so the module is
    // unloaded and deinitialised before gl goes.
    HeadlessGLContext gl;
    PluginModule module;
    std::string error;
    if (!gl.Create(false, &error) || !module.Load(request.render.modulePath, &error))
        return Fail(kExitFailed, error);
    module.SetLogCallback(LogPluginToStderr);
    PluginDescription plugin;
    {
        // Describe needs a live instance for the display names, and the small size is enough for
        // that. The block ends the instance before the module on every path; what follows works on
        // the description alone.
        HostInstance instance(module);
        if (!instance.Create(64, 36, &error) || !module.Describe(&plugin, instance.Handle(), &error))
            return Fail(kExitFailed, error);
        instance.Destroy();
    }
    PreviewControls controls;
    controls.Build(plugin);
    std::vector<std::string> notes;
    if (!controls.ApplyAll(plugin, request.render.presets, request.render.settings, &error, &notes))
        return Fail(kExitUsage, error);
    // The result of Fail is dropped, so a note about a colour leaves the exit status at success.
    for (const std::string& note : notes)
        Fail(0, note);
    std::fputs(controls.Listing().c_str(), stdout);
    return kExitOk;
}

}  // namespace

int RunPreviewCommand(int argc, char** argv, int first, void (*usage)()) {
    PreviewRequest request;
    request.tool = argv[0];
    std::string error;
    if (!ParsePreviewRequest(argc, argv, first, &request, &error))
        return Fail(kExitUsage, error);
    if (request.render.help) {
        usage();
        return kExitOk;
    }
    if (request.listControls)
        return ListControls(request);
    // What the preview keeps when it ends follows render's rule for outputs, checked before the window opens.
    for (const std::string& output : {request.screenshot, request.savePreset}) {
        // An empty name means that output was not asked for and is skipped. existed is filled in
        // for the call's sake and not used afterwards, while status carries the exit code of a
        // refusal.
        bool existed = false;
        int status = kExitOk;
        if (!output.empty() &&
            !CheckOutputFree(output, 1, {request.render.input}, request.render.overwrite, &existed, &status, &error))
            return Fail(status, error);
    }
    PreviewSession session(request);
    const int status = session.Open();
    if (status != kExitOk)
        return status;
    return session.Run();
}
