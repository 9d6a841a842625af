#include "host/render_command.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/bitmap_font.h"
#include "host/frame_io.h"
#include "host/gl_context.h"
#include "host/host_instance.h"
#include "host/json_preset.h"
#include "host/plugin_module.h"
#include "host/progress.h"
#include "host/settings.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

// Ctrl-C or a kill ends the loop between frames, so the temporary output is removed rather than left behind.
void CatchInterrupts() {
    gInterrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "fxhost: %s\n", message.c_str());
    return status;
}

void LogToStderr(const char* message) { std::fprintf(stderr, "plugin: %s\n", message); }

bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*value);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The GL context, the loaded module and what it says about itself, for the length of one command.
struct PluginSession {
    HeadlessGLContext gl;
    PluginModule module;
    PluginDescription description;

    bool Open(const std::string& path, std::string* error) {
        if (!gl.Create(false, error) || !module.Load(path, error))
            return false;
        module.SetLogCallback(LogToStderr);
        return module.Describe(&description, nullptr, error);
    }
};

// Presets first, in the order given, then --set: the command line has the last word.
bool ResolveSettings(const PluginDescription& plugin, const RenderRequest& request,
                     std::vector<ParameterSetting>* settings, std::string* error) {
    for (const std::string& preset : request.presets) {
        std::vector<std::string> entries;
        if (!ReadPreset(preset, &entries, error))
            return false;
        for (const std::string& entry : entries) {
            ParameterSetting setting;
            if (!ParseSetting(plugin, entry, &setting, error)) {
                *error = "preset " + preset + ": " + *error;
                return false;
            }
            settings->push_back(setting);
        }
    }
    for (const std::string& text : request.settings) {
        ParameterSetting setting;
        if (!ParseSetting(plugin, text, &setting, error))
            return false;
        settings->push_back(setting);
    }
    return true;
}

SourceOptions SourceFor(const RenderRequest& request) {
    SourceOptions options;
    options.path = request.input;
    options.start = request.start;
    options.duration = request.duration;
    options.rate = request.fps;
    options.width = request.width;
    options.height = request.height;
    options.frames = request.frames;
    return options;
}

// Host time and beat of frame index: the clock runs with the clip, and the bar phase of a 4/4 bar follows it.
void SendClock(const HostInstance& instance, const RenderRequest& request, double fps, int64_t index) {
    const double seconds = request.time + static_cast<double>(index) / fps;
    instance.SetTime(seconds);
    if (request.bpm > 0.0) {
        const double bars = request.phase + seconds * request.bpm / 240.0;
        instance.SetBeatInfo(static_cast<float>(request.bpm), static_cast<float>(bars - std::floor(bars)));
    }
}

std::string RateText(double fps) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", fps);
    return text;
}

}  // namespace

bool ParseRenderRequest(int argc, char** argv, int first, bool sheet, RenderRequest* request, std::string* error) {
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        const bool takesValue = arg != "--pad" && arg != "--quiet";
        if (takesValue) {
            if (i + 1 >= argc) {
                *error = arg.compare(0, 2, "--") == 0 ? arg + " needs a value" : "unexpected argument " + arg;
                return false;
            }
            value = argv[++i];
        }
        double number = 0.0;
        if (arg == "--input") {
            request->input = value;
        } else if (arg == "--output") {
            request->output = value;
        } else if (arg == "--set") {
            request->settings.push_back(value);
        } else if (arg == "--preset") {
            request->presets.push_back(value);
        } else if (arg == "--size") {
            char tail = 0;
            if (std::sscanf(value, "%dx%d%c", &request->width, &request->height, &tail) != 2 ||
                request->width <= 0 || request->height <= 0 || request->width > 16384 || request->height > 16384) {
                *error = std::string("--size wants WxH, got ") + value;
                return false;
            }
        } else if (arg == "--frames") {
            if (!ParseNumber(value, &number) || number < 1 || number > 1e7 || number != std::floor(number)) {
                *error = std::string("--frames wants a whole count of at least 1, got ") + value;
                return false;
            }
            request->frames = static_cast<int64_t>(number);
        } else if (arg == "--fps") {
            if (!ParseNumber(value, &number) || number <= 0 || number > 1000) {
                *error = std::string("--fps wants a positive number, got ") + value;
                return false;
            }
            request->fps = value;
        } else if (arg == "--time") {
            if (!ParseNumber(value, &request->time)) {
                *error = std::string("--time wants a number of seconds, got ") + value;
                return false;
            }
        } else if (arg == "--start") {
            if (!ParseNumber(value, &request->start) || request->start < 0) {
                *error = std::string("--start wants seconds from 0 on, got ") + value;
                return false;
            }
        } else if (arg == "--duration") {
            if (!ParseNumber(value, &request->duration) || request->duration <= 0) {
                *error = std::string("--duration wants a positive number of seconds, got ") + value;
                return false;
            }
        } else if (arg == "--bpm") {
            if (!ParseNumber(value, &request->bpm) || request->bpm <= 0 || request->bpm > 1000) {
                *error = std::string("--bpm wants a positive tempo, got ") + value;
                return false;
            }
        } else if (arg == "--phase") {
            if (!ParseNumber(value, &request->phase)) {
                *error = std::string("--phase wants a number, got ") + value;
                return false;
            }
        } else if (arg == "--pad") {
            request->pad = true;
        } else if (arg == "--quiet") {
            request->quiet = true;
        } else if (!sheet && arg == "--codec") {
            request->codec = value;
        } else if (sheet && arg == "--sweep") {
            if (!request->sweep.empty()) {
                *error = "a sheet sweeps one parameter: give --sweep once";
                return false;
            }
            request->sweep = value;
        } else if (sheet && arg == "--columns") {
            if (!ParseNumber(value, &number) || number < 1 || number > 64 || number != std::floor(number)) {
                *error = std::string("--columns wants a whole number from 1 to 64, got ") + value;
                return false;
            }
            request->columns = static_cast<int>(number);
        } else if (sheet && arg == "--cell-width") {
            if (!ParseNumber(value, &number) || number < 16 || number > 4096 || number != std::floor(number)) {
                *error = std::string("--cell-width wants a whole number of pixels from 16 to 4096, got ") + value;
                return false;
            }
            request->cellWidth = static_cast<int>(number);
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    if (request->input.empty() || request->output.empty()) {
        *error = std::string(sheet ? "sheet" : "render") + " needs --input and --output";
        return false;
    }
    if (sheet && request->sweep.empty()) {
        *error = "sheet needs --sweep NAME=A..B:N or --sweep NAME=*";
        return false;
    }
    return true;
}

int RunRender(const RenderRequest& request) {
    std::string error;
    OutputFormat format;
    if (!ParseOutput(request.output, request.codec, &format, &error))
        return Fail(kExitUsage, error);
    PluginSession session;
    if (!session.Open(request.modulePath, &error))
        return Fail(kExitFailed, error);
    std::vector<ParameterSetting> settings;
    if (!ResolveSettings(session.description, request, &settings, &error))
        return Fail(kExitUsage, error);

    FfmpegTools tools;
    const bool needsFfmpeg = !IsPngStill(request.input) || format.kind == OutputKind::kVideo;
    if (needsFfmpeg && !tools.Find(&error))
        return Fail(kExitFailed, error);
    CatchInterrupts();
    FrameSource source;
    if (!source.Open(needsFfmpeg ? &tools : nullptr, SourceFor(request), &error))
        return Fail(kExitFailed, error);
    const int width = source.Width();
    const int height = source.Height();
    FrameSink sink;
    if (!sink.Open(needsFfmpeg ? &tools : nullptr, request.output, format, width, height, source.Rate(), &error))
        return Fail(kExitFailed, error);

    HostInstance instance(session.module);
    if (!instance.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error))
        return Fail(kExitFailed, error);
    HostCanvas canvas;
    if (!canvas.CreateOutput(width, height))
        return Fail(kExitFailed, "cannot create the host's output framebuffer");

    const int64_t total = source.FrameCount();
    ProgressLine progress(total, request.quiet);
    Image frame;
    for (int64_t i = 0; i < total; ++i) {
        if (!source.Next(&frame, &error)) {
            progress.Interrupt();
            return Fail(gInterrupted ? kExitInterrupted : kExitFailed, gInterrupted ? "interrupted" : error);
        }
        if (!canvas.UploadInput(frame, request.pad))
            return Fail(kExitFailed, "cannot upload frame " + std::to_string(i) + " to the input texture");
        const double position = ClipPosition(i, total);
        for (const ParameterSetting& setting : settings)
            instance.SetParameter(setting.index, SettingValueAt(setting, position));
        SendClock(instance, request, source.Fps(), i);
        if (canvas.Render(instance) != FF_SUCCESS) {
            progress.Interrupt();
            return Fail(kExitFailed, "the plugin failed to process frame " + std::to_string(i));
        }
        // A single PNG keeps only the last frame: reading back the others would only stall the pipeline.
        const bool keep = format.kind != OutputKind::kPng || i == total - 1;
        if (gInterrupted || (keep && !sink.Write(canvas.ReadOutputPremultiplied(), &error))) {
            progress.Interrupt();
            return Fail(gInterrupted ? kExitInterrupted : kExitFailed, gInterrupted ? "interrupted" : error);
        }
        progress.Update(i + 1);
    }
    source.Close();
    canvas.Release();
    instance.Destroy();
    if (!sink.Finish(&error)) {
        progress.Interrupt();
        return Fail(kExitFailed, error);
    }
    const double seconds = progress.Elapsed();
    progress.Finish("fxhost: wrote " + request.output + ": " + std::to_string(total) + " frame" +
                    (total == 1 ? "" : "s") + " " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                    RateText(source.Fps()) + " fps in " + ClockText(seconds) + " (" +
                    RateText(std::round(static_cast<double>(total) / std::max(seconds, 1e-3) * 10.0) / 10.0) +
                    " fps)");
    return kExitOk;
}

namespace {

// Transparency shows as the usual grey checkerboard behind each thumbnail.
void CompositeOverChecker(const Image& thumbnail, Image* sheet, int left, int top) {
    for (int y = 0; y < thumbnail.height; ++y) {
        for (int x = 0; x < thumbnail.width; ++x) {
            const uint8_t* p = thumbnail.Pixel(x, y);
            const unsigned check = ((x / 8) + (y / 8)) % 2 ? 102 : 153;
            uint8_t* d = sheet->Pixel(left + x, top + y);
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((p[c] * p[3] + check * (255u - p[3]) + 127) / 255);
            d[3] = 255;
        }
    }
}

}  // namespace

int RunSheet(const RenderRequest& request) {
    std::string error;
    if (!IsPngStill(request.output))
        return Fail(kExitUsage, "a sheet is written as one PNG file, got " + request.output);
    {
        FrameSink probe;
        if (!probe.Open(nullptr, request.output, OutputFormat{}, 1, 1, "1", &error))
            return Fail(kExitFailed, error);
    }
    PluginSession session;
    if (!session.Open(request.modulePath, &error))
        return Fail(kExitFailed, error);
    std::vector<ParameterSetting> settings;
    Sweep sweep;
    if (!ResolveSettings(session.description, request, &settings, &error) ||
        !ParseSweep(session.description, request.sweep, &sweep, &error))
        return Fail(kExitUsage, error);

    FfmpegTools tools;
    const bool needsFfmpeg = !IsPngStill(request.input);
    if (needsFfmpeg && !tools.Find(&error))
        return Fail(kExitFailed, error);
    CatchInterrupts();
    // One picture: the frame at --start of a clip.
    SourceOptions options = SourceFor(request);
    options.frames = 1;
    options.duration = -1.0;
    FrameSource source;
    Image picture;
    if (!source.Open(needsFfmpeg ? &tools : nullptr, options, &error) || !source.Next(&picture, &error))
        return Fail(kExitFailed, error.empty() ? "no frame in " + request.input : error);
    source.Close();
    const int width = picture.width;
    const int height = picture.height;
    const double fps = request.fps.empty() ? source.Fps() : std::atof(request.fps.c_str());
    // Several frames per cell: the plugin smooths its analysis over time and needs a few to settle.
    const int64_t warmFrames = request.frames > 0 ? request.frames : 5;

    const int cells = static_cast<int>(sweep.values.size());
    const int columns = std::min(request.columns, cells);
    const int rows = (cells + columns - 1) / columns;
    const int cellWidth = std::min(request.cellWidth, width);
    const int cellHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * cellWidth / width)));
    const int scale = 2;
    const int gap = 12;
    const int labelHeight = kGlyphHeight * scale + 10;
    std::string title = session.description.name + " - " + BaseName(request.input);
    if (request.start > 0.0)
        title += " at " + RateText(request.start) + " s";
    std::string fixed;
    for (const std::string& preset : request.presets)
        fixed += (fixed.empty() ? "preset " : "  preset ") + BaseName(preset);
    for (const std::string& text : request.settings)
        fixed += (fixed.empty() ? "" : "  ") + text;
    const int titleHeight = (kGlyphHeight * scale + 8) * (fixed.empty() ? 1 : 2) + 4;

    Image sheet;
    sheet.width = columns * cellWidth + (columns + 1) * gap;
    sheet.height = titleHeight + rows * (cellHeight + labelHeight) + (rows + 1) * gap;
    sheet.rgba.assign(static_cast<size_t>(sheet.width) * sheet.height * 4, 32);
    for (size_t i = 3; i < sheet.rgba.size(); i += 4)
        sheet.rgba[i] = 255;
    const uint8_t ink[4] = {230, 230, 230, 255};
    const uint8_t dim[4] = {160, 160, 160, 255};
    DrawText(&sheet, gap, gap, title, scale, ink);
    if (!fixed.empty())
        DrawText(&sheet, gap, gap + kGlyphHeight * scale + 8, fixed, scale, dim);

    HostCanvas canvas;
    if (!canvas.CreateOutput(width, height) || !canvas.UploadInput(picture, request.pad))
        return Fail(kExitFailed, "cannot create the host's textures");
    ProgressLine progress(cells * warmFrames, request.quiet);
    for (int cell = 0; cell < cells; ++cell) {
        // A fresh instance per cell: nothing one setting left in the plugin's history shows in the next.
        HostInstance instance(session.module);
        if (!instance.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error))
            return Fail(kExitFailed, error);
        for (int64_t i = 0; i < warmFrames; ++i) {
            if (gInterrupted) {
                progress.Interrupt();
                return Fail(kExitInterrupted, "interrupted");
            }
            const double position = ClipPosition(i, warmFrames);
            for (const ParameterSetting& setting : settings)
                instance.SetParameter(setting.index, SettingValueAt(setting, position));
            instance.SetParameter(sweep.index, sweep.values[static_cast<size_t>(cell)]);
            SendClock(instance, request, fps, i);
            if (canvas.Render(instance) != FF_SUCCESS) {
                progress.Interrupt();
                return Fail(kExitFailed, "the plugin failed to process " + sweep.labels[static_cast<size_t>(cell)]);
            }
            progress.Update(cell * warmFrames + i + 1);
        }
        const Image thumbnail = Resize(canvas.ReadOutput(), cellWidth, cellHeight);
        instance.Destroy();
        const int left = gap + (cell % columns) * (cellWidth + gap);
        const int top = titleHeight + gap + (cell / columns) * (cellHeight + labelHeight + gap);
        CompositeOverChecker(thumbnail, &sheet, left, top);
        DrawText(&sheet, left, top + cellHeight + 6, sweep.labels[static_cast<size_t>(cell)], scale, ink);
    }
    canvas.Release();
    if (!WritePng(request.output, sheet, &error)) {
        progress.Interrupt();
        return Fail(kExitFailed, error);
    }
    progress.Finish("fxhost: wrote " + request.output + ": " + std::to_string(cells) + " cells of " +
                    sweep.labels.front().substr(0, sweep.labels.front().find('=')) + " in " +
                    ClockText(progress.Elapsed()));
    return kExitOk;
}
