#pragma once
// The control panel: transport, view and beat, the plugin's controls, the frame's GPU time, and keeping a look
// (preset, screenshot, "render this"). It only changes the records it is given; the preview acts on them.
#include <cstdint>
#include <deque>
#include <string>

#include "host/preview/preview_controls.h"
#include "host/preview/stage_timer.h"

// How the picture plays and is shown; the panel, the keys and the mouse change it.
struct PreviewTransport {
    bool playing = true;
    bool step = false;          // one frame on, then paused
    bool oneToOne = false;
    double split = 0.5;
    int panX = 0;
    int panY = 0;
    bool beat = false;          // tempo sent to the plugin
    double bpm = 120.0;
    double phase = 0.0;         // bar phase at host time 0, as render's --phase
};

// What the panel shows and does not change.
struct PreviewStatus {
    std::string title;
    std::string input;
    int64_t frames = 0;         // frames the plugin has made
    int64_t position = 0;       // frame of the clip shown
    double hostTime = 0.0;
    double pluginFps = 0.0;     // plugin frames per second of wall time, over the last second
    double windowFps = 0.0;
    int workWidth = 0;
    int workHeight = 0;
    int chosenWidth = 0;
    int chosenHeight = 0;
    const std::deque<StageSample>* timings = nullptr;
    std::string message;        // the last thing done or refused
};

// Buttons pressed this frame.
struct PanelRequests {
    bool savePreset = false;
    bool loadPreset = false;
    bool screenshot = false;
    bool renderThis = false;
};

// The panel as an ImGui window filling the right panelWidth pixels of the window.
void DrawPanel(int windowWidth, int windowHeight, int panelWidth, const PreviewStatus& status,
               PreviewControls* controls, PreviewTransport* transport, std::string* presetPath,
               PanelRequests* requests);

// The bar phase a tempo gives at host time t, as render sends it.
double BarPhaseAt(const PreviewTransport& transport, double seconds);
