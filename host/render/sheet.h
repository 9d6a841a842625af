#pragma once
// fxhost sheet: a labelled grid, one frame under a sweep of one parameter, or moments of a clip played through
// the plugin, for each value of a sweep or for one setting.
#include "host/render/render_options.h"

// The status to exit with; what went wrong said on the error stream.
int RunSheet(const RenderRequest& request);
