// What the preview keeps of a look: presets, screenshots of the output and of the window, and the render command.
#include "host/preview/preview_session.h"

#include <algorithm>
#include <cstdio>

#include "host/media/image.h"
#include "host/plugin/json_preset.h"
#include "host/preview/render_line.h"

void PreviewSession::Act(const PanelRequests& requests) {
    std::string error;
    if (requests.savePreset)
        Say(SavePreset(presetPath, &error) ? "saved " + presetPath : error);
    if (requests.loadPreset)
        LoadPreset(presetPath);
    if (requests.screenshot)
        SaveOutput();
    if (requests.renderThis) {
        std::printf("%s\n", RenderCommand().c_str());
        std::fflush(stdout);
        Say("the render command is on the terminal");
    }
}

void PreviewSession::Say(const std::string& text) {
    message = text;
    std::fprintf(stderr, "fxhost: preview: %s\n", text.c_str());
}

void PreviewSession::SaveOutput() {
    // The next free name, so a series of looks can be kept without leaving the window.
    std::string path;
    for (int n = 1; n < 10000; ++n) {
        char name[64];
        std::snprintf(name, sizeof(name), "preview-%04d.png", n);
        if (FILE* existing = std::fopen(name, "rb")) {
            std::fclose(existing);
            continue;
        }
        path = name;
        break;
    }
    std::string error;
    if (path.empty())
        Say("no free preview-NNNN.png name here");
    else if (WritePng(path, canvas.ReadOutput(), &error))
        Say("wrote " + path + " (" + std::to_string(canvas.OutputWidth()) + "x" +
            std::to_string(canvas.OutputHeight()) + ")");
    else
        Say(error);
}

bool PreviewSession::SavePreset(const std::string& path, std::string* error) const {
    return WritePreset(path, controls.Settings(false), error);
}

void PreviewSession::LoadPreset(const std::string& path) {
    std::vector<std::string> entries;
    std::string error;
    if (!ReadPreset(path, &entries, &error)) {
        Say(error);
        return;
    }
    // What render does with it: the preset over the defaults of a fresh instance.
    PreviewControls loaded = controls;
    loaded.ResetAll();
    for (const std::string& entry : entries) {
        if (!loaded.Apply(plugin, entry, &error)) {
            Say("preset " + path + ": " + error);
            return;
        }
    }
    controls = loaded;
    Say("loaded " + path);
}

std::string PreviewSession::RenderCommand() const {
    RenderLine line;
    line.tool = request.tool;
    line.request = request.render;
    line.testCard = input.IsTestCard();
    line.testCardWidth = input.Width();
    line.testCardHeight = input.Height();
    if (line.testCard)
        line.request.width = line.request.height = 0;
    line.beat = transport.beat;
    line.bpm = transport.bpm;
    line.phase = transport.phase;
    // A still renders the frames played, up to a second's worth: enough for the plugin's smoothing to settle as
    // it has on screen, without rendering minutes of the same picture.
    line.frames = input.IsClip() ? -1 : std::min<int64_t>(std::max<int64_t>(played, 1), 60);
    line.settings = controls.Settings(true);
    line.output = input.IsClip() ? "preview-render.mp4" : "preview-render.png";
    return RenderCommandLine(line);
}

int PreviewSession::Finish(bool interrupted) {
    std::string error;
    if (!request.screenshot.empty() && !WritePng(request.screenshot, finalWindow, &error))
        return Fail(kExitFailed, error);
    if (!request.savePreset.empty() && !SavePreset(request.savePreset, &error))
        return Fail(kExitFailed, error);
    if (request.frames > 0) {
        const double seconds = std::chrono::duration<double>(lastFrame - firstFrame).count();
        const PixelRect& s = lastLayout.shown;
        std::fprintf(stderr,
                     "fxhost: preview: %lld frames at %dx%d (%.0f%% of %dx%d), %.1f fps; picture at %d,%d %dx%d, "
                     "output from x=%d\n",
                     static_cast<long long>(made), lastLayout.workWidth, lastLayout.workHeight,
                     100.0 * lastLayout.workWidth / input.Width(), input.Width(), input.Height(),
                     made > 1 && seconds > 0.0 ? static_cast<double>(made - 1) / seconds : 0.0, s.x, s.y, s.width,
                     s.height, lastLayout.dividerX);
        std::printf("%s\n", RenderCommand().c_str());
    }
    return interrupted ? kExitInterrupted : kExitOk;
}
