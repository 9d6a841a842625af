#pragma once
// What "fxhost render" and "fxhost sheet" are asked, read from their words: one table of options for both
// commands, their parser and their help.
#include <cstdint>
#include <string>
#include <vector>

#include "host/render/output_guard.h"

// The largest side of a viewport or a picture: what GL drivers commonly allow a texture.
constexpr int kMaxSide = 16384;

struct RenderRequest {
    bool help = false;         // -h or --help was given: the command's usage, nothing else
    std::string modulePath;
    std::string input;
    std::string output;
    std::string codec;
    std::string encoder;       // an ffmpeg video encoder in place of the output format's own; empty: the format's
    int width = 0;             // host viewport; 0: the input's size
    int height = 0;
    int64_t frames = -1;       // render: frames of a still, or at most this many of a clip; sheet: warm-up frames
                               // of the held frame
    std::string fps;           // as typed; empty: the input's rate. A clip is converted to it, its length kept.
    std::string retime;        // as typed: every input frame played at this rate, the length changed
    double time = 0.0;         // host time of the first frame
    double bpm = -1.0;
    double phase = 0.0;        // bar phase at host time 0
    double start = 0.0;
    double duration = -1.0;
    bool pad = false;
    bool quiet = false;
    int depth = 8;             // bits per channel of the host: 16 reads, processes (RGBA16F) and writes 16
    bool noAudio = false;      // the input's sound is not carried into a video output
    Overwrite overwrite = Overwrite::kRefuse;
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

// The words after "fxhost render" or "fxhost sheet" (argv[first] on): options as "--name value" or
// "--name=value", before or after the module, which is the one word that is not an option (left empty when
// none is given: the caller says that it needs one).
bool ParseRenderRequest(int argc, char** argv, int first, bool sheet, RenderRequest* request, std::string* error);
// How render's (or sheet's) option NAME is written: 1 with a value, 0 a flag, -1 no such option.
int RenderOptionArity(const std::string& name, bool sheet);
// The option lines of "fxhost render --help" (or sheet's), one per option: all of a command's, those both take,
// or those only one of them takes.
enum class OptionsOf { kRender, kSheet, kShared, kRenderOnly, kSheetOnly };
std::string RenderOptionsHelp(OptionsOf which);
