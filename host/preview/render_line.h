#pragma once
// "Render this": the fxhost command lines that render, in batch, what the preview shows.
#include <cstdint>
#include <string>
#include <vector>

#include "host/render/render_options.h"

struct RenderLine {
    std::string tool;                    // the fxhost to run
    RenderRequest request;               // module, input, size, clock options as the preview was given them
    bool testCard = false;               // the input is the generated test card: write it to a file first
    int testCardWidth = 0;
    int testCardHeight = 0;
    bool beat = false;                   // tempo sent: --bpm and --phase
    double bpm = 120.0;
    double phase = 0.0;
    int64_t frames = -1;                 // frames of a still (the preview's count so far); a clip renders whole
    std::vector<std::string> settings;   // NAME=VALUE, each parameter away from its default
    std::string output;
};

// One shell line ("A && B" when the test card is written first), every word quoted where the shell needs it.
std::string RenderCommandLine(const RenderLine& line);
// The word as the shell reads it back.
std::string ShellWord(const std::string& word);
