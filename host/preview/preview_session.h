#pragma once
// One run of fxhost preview: the window, the module and its instance, the host's textures, and the loop that
// plays the input through the plugin while the panel stays live.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"
#include "host/preview/preview_controls.h"
#include "host/preview/preview_input.h"
#include "host/preview/preview_layout.h"
#include "host/preview/preview_panel.h"
#include "host/preview/preview_request.h"
#include "host/preview/preview_view.h"
#include "host/preview/preview_window.h"
#include "host/preview/stage_timer.h"
#include "host/render/exit_status.h"

class PreviewSession {
public:
    explicit PreviewSession(const PreviewRequest& previewRequest) : request(previewRequest), instance(module) {}
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // Input, window, module, instance, controls (an exit status, kExitOk when all is ready).
    int Open();
    // The loop, until Esc, the window's close button, a signal or the frames asked for; then what is kept.
    int Run();

private:
    using Clock = std::chrono::steady_clock;
    enum class Round { kGoOn, kEnded, kFailed };

    Round PlayRound();
    double WaitSeconds() const;
    bool Counted() const { return request.frames > 0; }
    bool Play(const PreviewLayout& layout, bool* pluginFrame);

    PreviewLayout CurrentLayout() const;
    void HandleKeys();
    void HandleMouse(const PreviewLayout& layout);
    // Shift and a click on the picture: the hue control set to the colour of the input pixel there.
    void KeepColourAt(const PreviewLayout& layout, double x, double y);
    bool FitWorkSize(const PreviewLayout& layout, bool* resized);
    bool MakeFrame(const PreviewLayout& layout, bool advance);
    void SendClock() const;
    double HostTime() const;
    void DrawWindow(const PreviewLayout& layout, PanelRequests* requests);

    // preview_keep.cpp: what the panel's buttons, the S key and the end of a run keep.
    void Act(const PanelRequests& requests);
    void SaveOutput();
    bool SavePreset(const std::string& path, std::string* error) const;
    void LoadPreset(const std::string& path);
    std::string RenderCommand() const;
    int Finish(bool interrupted);
    void Say(const std::string& message);

    PreviewRequest request;
    PreviewInput input;
    PreviewWindow window;
    PluginModule module;
    HostInstance instance;
    PluginDescription plugin;
    HostCanvas canvas;
    PreviewView view;
    StageTimer timer;
    PreviewControls controls;
    PreviewTransport transport;
    std::string presetPath = "preview.json";
    std::string message;

    int64_t made = 0;          // plugin frames made
    int64_t played = 0;        // input frames played: frame k of the run is shown at host time k / rate
    int settle = 0;            // paused: frames still to make after a change
    Clock::time_point due;     // when the next input frame is due while playing
    Clock::time_point firstFrame;
    Clock::time_point lastFrame;
    std::deque<Clock::time_point> pluginTimes;
    std::deque<Clock::time_point> windowTimes;
    Image finalWindow;         // the last window drawn, for --screenshot
    PreviewLayout lastLayout;
};
