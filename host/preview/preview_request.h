#pragma once
// What "fxhost preview MODULE ..." asks for. The input, size, clock and settings options are render's own, read by
// its parser, so a look found in the preview renders in batch with the same words.
#include <cstdint>
#include <string>

#include "host/render/render_options.h"

struct PreviewRequest {
    RenderRequest render;          // input ("testcard" when none is given), size, clock, presets and settings
    std::string tool;              // how fxhost was started, for the printed render command
    int windowWidth = 0;           // 0: sized to the picture and the screen
    int windowHeight = 0;
    bool oneToOne = false;         // output pixels shown 1:1 rather than scaled to fit the window
    double split = 0.5;            // where the before/after divider sits across the picture, 0..1
    int64_t frames = -1;           // play this many frames as fast as they come, then end (no window needed to stay)
    std::string screenshot;        // the whole window as a PNG, when the preview ends
    std::string savePreset;        // the settings as a preset, when the preview ends
    bool listControls = false;     // print the controls the panel built, one per line, and end
};

// The words after "fxhost preview" (argv[first] on): the module and the options, in any order.
bool ParsePreviewRequest(int argc, char** argv, int first, PreviewRequest* request, std::string* error);
// The option lines of "fxhost preview --help" (the preview's own; render's input, clock and setting options too).
std::string PreviewOptionsHelp();

// The input that needs no file: fxhost's generated test card.
constexpr const char* kTestCardInput = "testcard";
