#include "host/preview/preview_command.h"

#include <cstdio>
#include <string>

#include "host/preview/preview_request.h"
#include "host/preview/preview_session.h"

int RunPreviewCommand(int argc, char** argv, int first, const char* modulePath) {
    PreviewRequest request;
    request.tool = argv[0];
    std::string error;
    if (!ParsePreviewRequest(argc, argv, first, &request, &error)) {
        std::fprintf(stderr, "fxhost: %s\n", error.c_str());
        return kExitUsage;
    }
    request.render.modulePath = modulePath;
    PreviewSession session(request);
    const int status = session.Open();
    if (status != kExitOk)
        return status;
    if (request.listControls) {
        session.ListControls();
        return kExitOk;
    }
    return session.Run();
}
