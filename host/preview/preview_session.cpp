#include "host/preview/preview_session.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "host/plugin/colour_names.h"
#include "host/plugin/settings.h"

namespace {

// Paused, a change is shown after this many frames at the same host time: the plugin smooths its analysis and
// its physics over frames, and one frame would show a half-way picture.
constexpr int kSettleFrames = 24;

// The signal that asked the preview to end (SIGINT, SIGTERM), 0 while none came.
volatile std::sig_atomic_t gStop = 0;

void OnStop(int signal) { gStop = signal; }

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Events per second over the last second; nothing for a second reads as 0.
double RecentRate(std::deque<std::chrono::steady_clock::time_point>* times,
                  std::chrono::steady_clock::time_point now) {
    while (!times->empty() && now - times->front() > std::chrono::seconds(1))
        times->pop_front();
    if (times->size() < 2)
        return 0.0;
    const double span = std::chrono::duration<double>(now - times->front()).count();
    return span > 0.0 ? static_cast<double>(times->size() - 1) / span : 0.0;
}

}  // namespace

PreviewSession::~PreviewSession() {
    // The host's objects and the instance go while their context is current; the window and its context last.
    timer.Release();
    view.Release();
    canvas.Release();
    instance.Destroy();
    module.Unload();
    window.Destroy();
}

int PreviewSession::Open() {
    std::string error;
    if (!input.Open(request.render, &error))
        return Fail(kExitFailed, error);
    transport.oneToOne = request.oneToOne;
    transport.split = request.split;
    transport.beat = request.render.bpm > 0.0;
    transport.bpm = request.render.bpm > 0.0 ? request.render.bpm : 120.0;
    transport.phase = request.render.phase;
    if (!window.Create("fxhost preview - " + BaseName(request.render.input), request.windowWidth,
                       request.windowHeight, input.Width(), input.Height(), kFullPanelWidth, &error))
        return Fail(kExitFailed, error);
    if (!module.Load(request.render.modulePath, &error))
        return Fail(kExitFailed, error);
    module.SetLogCallback(LogPluginToStderr);
    const PreviewLayout layout = CurrentLayout();
    if (!instance.Create(static_cast<uint32_t>(layout.workWidth), static_cast<uint32_t>(layout.workHeight), &error) ||
        !module.Describe(&plugin, instance.Handle(), &error))
        return Fail(kExitFailed, error);
    controls.Build(plugin);
    std::vector<std::string> notes;
    if (!controls.ApplyAll(plugin, request.render.presets, request.render.settings, &error, &notes))
        return Fail(kExitUsage, error);
    for (const std::string& note : notes)
        Fail(0, note);
    if (!canvas.CreateOutput(layout.workWidth, layout.workHeight))
        return Fail(kExitFailed, "cannot create the host's output framebuffer");
    if (!view.Initialise(&error) || !window.StartPanel(&error))
        return Fail(kExitFailed, error);
    timer.Initialise();
    return kExitOk;
}

PreviewLayout PreviewSession::CurrentLayout() const {
    LayoutRequest r;
    r.windowWidth = window.Width();
    r.windowHeight = window.Height();
    r.panelWidth = PanelWidthFor(r.windowWidth);
    r.chosenWidth = input.Width();
    r.chosenHeight = input.Height();
    r.oneToOne = transport.oneToOne;
    r.split = transport.split;
    r.panX = transport.panX;
    r.panY = transport.panY;
    return LayOut(r);
}

int PreviewSession::Run() {
    gStop = 0;
    std::signal(SIGINT, OnStop);
    std::signal(SIGTERM, OnStop);
    due = Clock::now();
    Round round;
    while ((round = PlayRound()) == Round::kGoOn) {
    }
    if (round != Round::kEnded)
        return kExitFailed;
    // Ended by a signal: the status a shell gives it, 130 for Ctrl-C, 143 for SIGTERM.
    const int status = Finish(gStop != 0);
    return status == kExitInterrupted && gStop == SIGTERM ? kExitTerminated : status;
}

// One round of the loop: what happened in the window, at most one frame of the plugin, the window drawn. A slow
// frame holds the events back by one round, never more.
PreviewSession::Round PreviewSession::PlayRound() {
    window.Poll(WaitSeconds());
    std::string error;
    if (!window.ContextAlive(&error)) {
        Fail(kExitFailed, error);
        return Round::kFailed;
    }
    const bool stopping = gStop || window.CloseRequested();
    // Minimised: nothing to show and no size to work at; the plugin keeps its last viewport.
    if ((window.Width() == 0 || window.Height() == 0) && !stopping) {
        window.Poll(0.25);
        return Round::kGoOn;
    }
    // The last round makes no frame: it draws the window once more, the panel up to date, to keep it.
    const bool ending = stopping || (Counted() && made >= request.frames);

    window.BeginPanelFrame(!Counted());
    if (!ending)
        HandleKeys();
    const PreviewLayout layout = CurrentLayout();
    if (!ending)
        HandleMouse(layout);
    timer.Mark(kStageInput);
    bool pluginFrame = false;
    if (!ending && !Play(layout, &pluginFrame))
        return Round::kFailed;
    if (!pluginFrame)
        timer.Mark(kStagePlugin);
    timer.Mark(kStageWindow);
    PanelRequests requests;
    DrawWindow(layout, &requests);
    timer.Mark(kStageCount);
    timer.EndFrame(pluginFrame);
    if (ending) {
        if (!request.screenshot.empty())
            finalWindow = window.ReadBack();
        lastLayout = layout;
        return Round::kEnded;
    }
    Act(requests);
    window.Present();
    return Round::kGoOn;
}

double PreviewSession::WaitSeconds() const {
    // Idle (paused, nothing settling) the loop sleeps until an event comes; playing, until the next frame is due.
    if (Counted())
        return 0.0;
    if (!transport.playing)
        return settle == 0 ? 0.25 : 0.0;
    return std::min(0.25, std::max(0.0, std::chrono::duration<double>(due - Clock::now()).count()));
}

bool PreviewSession::Play(const PreviewLayout& layout, bool* pluginFrame) {
    const Clock::time_point now = Clock::now();
    const bool advance = Counted() || transport.step || (transport.playing && now >= due);
    if (transport.step)
        transport.playing = false;
    transport.step = false;
    if (advance && transport.playing && !Counted()) {
        // Keeps the clip's rate; a machine too slow for it plays every frame, later, rather than skipping.
        due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / input.Fps()));
        if (due < now)
            due = now;
    }
    bool resized = false;
    if (!FitWorkSize(layout, &resized)) {
        Fail(kExitFailed, "cannot create the host's output framebuffer at " + std::to_string(layout.workWidth) +
                              "x" + std::to_string(layout.workHeight));
        return false;
    }
    bool changed = false;
    for (const Control& c : controls.Items())
        changed = changed || c.changed;
    if ((changed || resized) && !transport.playing)
        settle = kSettleFrames;
    *pluginFrame = advance || made == 0 || settle > 0 || changed || resized;
    if (!*pluginFrame)
        return true;
    settle = std::max(0, settle - 1);
    return MakeFrame(layout, advance);
}

void PreviewSession::HandleKeys() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantCaptureKeyboard)
        return;
    if (ImGui::IsKeyPressed(GLFW_KEY_SPACE, false)) {
        transport.playing = !transport.playing;
        due = Clock::now();
    }
    if (ImGui::IsKeyPressed(GLFW_KEY_RIGHT, true))
        transport.step = true;
    if (ImGui::IsKeyPressed(GLFW_KEY_S, false))
        SaveOutput();
    if (ImGui::IsKeyPressed(GLFW_KEY_R, false))
        controls.ResetAll();
    if (ImGui::IsKeyPressed(GLFW_KEY_F, false))
        window.ToggleFullscreen();
    if (ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false))
        window.RequestClose();
}

void PreviewSession::HandleMouse(const PreviewLayout& layout) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool overPicture = io.MousePos.x >= layout.area.x && io.MousePos.x < layout.area.x + layout.area.width &&
                             io.MousePos.y >= layout.area.y && io.MousePos.y < layout.area.y + layout.area.height;
    if (io.WantCaptureMouse || !overPicture)
        return;
    // Shift keeps the colour clicked on; the divider stays where it is.
    if (io.KeyShift) {
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
            KeepColourAt(layout, io.MousePos.x, io.MousePos.y);
        return;
    }
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left) && layout.shown.width > 0)
        transport.split =
            std::min(1.0, std::max(0.0, static_cast<double>(io.MousePos.x - layout.shown.x) / layout.shown.width));
    if (ImGui::IsMouseDown(ImGuiMouseButton_Right) && transport.oneToOne) {
        transport.panX += static_cast<int>(io.MouseDelta.x);
        transport.panY += static_cast<int>(io.MouseDelta.y);
    }
}

void PreviewSession::KeepColourAt(const PreviewLayout& layout, double x, double y) {
    const Image& picture = input.Shown();
    int px = 0, py = 0;
    if (!PixelUnder(layout, picture.width, picture.height, x, y, &px, &py))
        return;
    const uint8_t* p = picture.Pixel(px, py);
    char hex[8];
    std::snprintf(hex, sizeof(hex), "#%02x%02x%02x", p[0], p[1], p[2]);
    const std::string where = "the pixel at " + std::to_string(px) + "," + std::to_string(py) + " (" + hex + ")";
    if (p[3] == 0) {
        Fail(0, where + " is transparent: no colour to keep");
        return;
    }
    for (size_t i = 0; i < controls.Items().size(); ++i) {
        if (!TakesColour(controls.Items()[i].parameter))
            continue;
        float hue = 0.0f;
        std::string why;
        if (!ParseColourHue(hex, &hue, &why)) {
            Fail(0, where + ": " + why);
            return;
        }
        controls.Set(i, hue);
        Fail(0, controls.Items()[i].parameter.name + "=" + hex + " -> " + ShortestFloat(hue) + ", the colour of " +
                    where);
        return;
    }
    Fail(0, "the plugin has no hue parameter to keep " + where + " with");
}

bool PreviewSession::FitWorkSize(const PreviewLayout& layout, bool* resized) {
    *resized = layout.workWidth != canvas.OutputWidth() || layout.workHeight != canvas.OutputHeight();
    if (!*resized)
        return true;
    // The viewport follows the window, as a host's layer does when its output is resized.
    if (!canvas.CreateOutput(layout.workWidth, layout.workHeight))
        return false;
    instance.Resize(static_cast<uint32_t>(layout.workWidth), static_cast<uint32_t>(layout.workHeight));
    return true;
}

double PreviewSession::HostTime() const {
    // The frame being shown: the last one played.
    return request.render.time + static_cast<double>(std::max<int64_t>(played - 1, 0)) / input.Fps();
}

void PreviewSession::SendClock() const {
    // The same clock as render's: time runs with the frames played, and a 4/4 bar phase follows it.
    instance.SetTime(HostTime());
    if (transport.beat)
        instance.SetBeatInfo(static_cast<float>(transport.bpm),
                             static_cast<float>(BarPhaseAt(transport, HostTime())));
}

bool PreviewSession::MakeFrame(const PreviewLayout& layout, bool advance) {
    std::string error;
    if (advance) {
        if (!input.Advance(&error)) {
            Fail(kExitFailed, error);
            return false;
        }
        ++played;
    }
    if (input.Changed(layout.workWidth, layout.workHeight) &&
        !canvas.UploadInput(input.FrameAt(layout.workWidth, layout.workHeight), request.render.pad)) {
        Fail(kExitFailed, "cannot upload the input to its texture");
        return false;
    }
    timer.Mark(kStagePlugin);
    controls.Send(module, instance);
    SendClock();
    if (canvas.Render(instance) != FF_SUCCESS) {
        Fail(kExitFailed, "the plugin failed to process frame " + std::to_string(made));
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (made == 0)
        firstFrame = now;
    lastFrame = now;
    pluginTimes.push_back(now);
    ++made;
    return true;
}

void PreviewSession::DrawWindow(const PreviewLayout& layout, PanelRequests* requests) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, window.Width(), window.Height());
    glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    view.Draw(layout, window.Height(), canvas.InputRecord(), canvas.OutputTexture());

    const Clock::time_point now = Clock::now();
    PreviewStatus status;
    status.title = plugin.name + " (" + plugin.id + ")";
    status.input = input.IsTestCard() ? "test card" : BaseName(request.render.input);
    status.frames = made;
    status.position = input.Position();
    status.hostTime = HostTime();
    windowTimes.push_back(now);
    status.pluginFps = RecentRate(&pluginTimes, now);
    status.windowFps = RecentRate(&windowTimes, now);
    status.workWidth = layout.workWidth;
    status.workHeight = layout.workHeight;
    status.chosenWidth = input.Width();
    status.chosenHeight = input.Height();
    status.timings = &timer.History();
    status.message = message;
    DrawPanel(window.Width(), window.Height(), PanelWidthFor(window.Width()), status, &controls, &transport,
              &presetPath, requests);
    window.EndPanelFrame();
}
