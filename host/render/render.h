#pragma once
// fxhost render: a still, a clip or a sequence through the plugin into a PNG, a sequence or a video file.
#include "host/render/render_options.h"

// The status to exit with; what went wrong, and what the output holds other than asked, said on the error stream.
int RunRender(const RenderRequest& request);
