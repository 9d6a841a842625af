// Alone in its file: Xlib's header defines macros (Status, None, Bool) that would leak into everything else.
#include "host/preview/display_lost.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "host/render/exit_status.h"

namespace {

int OnDisplayLost(Display*) {
    std::fprintf(stderr, "fxhost: preview: lost the connection to the display; the GL context is gone\n");
    // Not exit(): atexit handlers of the GL driver would talk to the display that is gone.
    _exit(kExitFailed);
}

}  // namespace

void EndQuietlyWhenTheDisplayIsLost() { XSetIOErrorHandler(OnDisplayLost); }
