/*
 * Turns a request into the source to open, and sends the plugin its time and, when a tempo is set,
 * its beat.
 */
#include "host/render/request_playback.h"

#include <cmath>

SourceOptions SourceFor(const RenderRequest& request) {
    SourceOptions options;
    options.path = request.input;
    options.start = request.start;
    options.duration = request.duration;
    options.rate = request.fps;
    options.retime = request.retime;
    options.width = request.width;
    options.height = request.height;
    options.frames = request.frames;
    options.bitsPerChannel = request.depth;
    return options;
}

void SendClock(const HostInstance& instance, const RenderRequest& request, double fps, int64_t index) {
    const double seconds = request.time + static_cast<double>(index) / fps;
    instance.SetTime(seconds);
    if (request.bpm > 0.0) {
        // A bar lasts 240 / bpm seconds: at 120 bpm and phase 0, 3 s is 1.5 bars, sent as 0.5.
        const double bars = request.phase + seconds * request.bpm / 240.0;
        instance.SetBeatInfo(static_cast<float>(request.bpm), static_cast<float>(bars - std::floor(bars)));
    }
}
