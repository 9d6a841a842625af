#pragma once
// fxhost render (a still, a clip or a sequence through the plugin into a PNG, a sequence or a video file) and
// fxhost sheet (a labelled grid: one frame under a sweep of one parameter, or moments of a clip played through
// the plugin, for each value of a sweep or for one setting).
#include <cstdint>
#include <string>
#include <vector>

// Exit statuses: a request that cannot be carried out as written (options, parameter names, labels, ranges,
// presets) is told apart from a run that failed (input, output, ffmpeg, the plugin).
enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

struct RenderRequest {
    std::string modulePath;
    std::string input;
    std::string output;
    std::string codec;
    int width = 0;             // host viewport; 0: the input's size
    int height = 0;
    int64_t frames = -1;       // render: frames of a still, or at most this many of a clip; sheet: warm-up frames
                               // of the held frame
    std::string fps;           // as typed; empty: the input's rate
    double time = 0.0;         // host time of the first frame
    double bpm = -1.0;
    double phase = 0.0;        // bar phase at host time 0
    double start = 0.0;
    double duration = -1.0;
    bool pad = false;
    bool quiet = false;
    int depth = 8;             // bits per channel of the host: 16 reads, processes (RGBA16F) and writes 16

    std::vector<std::string> presets;
    std::vector<std::string> settings;
    // sheet only
    std::string sweep;         // empty: one setting (then times are needed)
    std::vector<double> times; // empty: the frame at start, held; else the clip plays and these moments (seconds
                               // after start) are shown
    int columns = 0;           // 0: one column per moment when there are several, else 4
    int cellWidth = 320;
    long backdrop = -1;        // colour 0xRRGGBB shown through transparency; -1: a grey checkerboard
};

// The options after "fxhost render MODULE" or "fxhost sheet MODULE" (argv[first] on).
bool ParseRenderRequest(int argc, char** argv, int first, bool sheet, RenderRequest* request, std::string* error);
int RunRender(const RenderRequest& request);
int RunSheet(const RenderRequest& request);
