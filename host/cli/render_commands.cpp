/*
 * Runs render and sheet through one shared path, told apart by a flag. The words from argv[2] on
 * become a request; a bad request or an absent module ends in a usage error, and otherwise the
 * runner's result is returned.
 */
#include "host/cli/render_commands.h"

#include <string>

#include "host/render/exit_status.h"
#include "host/render/render.h"
#include "host/render/render_options.h"
#include "host/render/sheet.h"

namespace {

int RunBatch(int argc, char** argv, bool sheet) {
    RenderRequest request;
    std::string error;
    if (!ParseRenderRequest(argc, argv, 2, sheet, &request, &error))
        return Fail(kExitUsage, error);
    if (request.modulePath.empty())
        return Fail(kExitUsage, std::string(sheet ? "sheet" : "render") + " needs a MODULE (the plugin's .so or .dll)");
    return sheet ? RunSheet(request) : RunRender(request);
}

}  // namespace

int RunRenderCommand(int argc, char** argv) { return RunBatch(argc, argv, false); }
int RunSheetCommand(int argc, char** argv) { return RunBatch(argc, argv, true); }
