#pragma once
// How render and sheet play their input into the plugin: the source the request names, and the host's clock at
// each frame.
#include <cstdint>

#include "host/media/frame_io.h"
#include "host/plugin/host_instance.h"
#include "host/render/render_options.h"

// The input, its part (start, duration, frames), rate, size and depth as the request gives them.
SourceOptions SourceFor(const RenderRequest& request);
// Host time and beat of frame index: the clock runs with the clip, and the bar phase of a 4/4 bar follows it.
void SendClock(const HostInstance& instance, const RenderRequest& request, double fps, int64_t index);
