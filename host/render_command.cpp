/*
 * Reads the words of the render and sheet commands into a request, then carries either out by
 * playing an input through a plugin frame by frame. Both open a session, resolve presets and
 * settings against the module's description, and then upload, set parameters and clock, and render
 * for each frame. RunRender hands its results to a sink, while RunSheet draws chosen frames as
 * labelled cells of one picture and writes it at the end. A signal only sets a shared flag, which
 * both frame loops test.
 */
#include "host/render_command.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/bitmap_font.h"
#include "host/frame_io.h"
#include "host/gl_context.h"
#include "host/host_instance.h"
#include "host/json_preset.h"
#include "host/plugin_module.h"
#include "host/progress.h"
#include "host/settings.h"

namespace {

// A signal handler may do little more than write a flag of this type, so it sets this one and the
// frame loops do the stopping.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

// Ctrl-C or a kill ends the loop between frames, so the temporary output is removed rather than left behind.
void CatchInterrupts() {
    // Cleared first, so that a flag left set by an earlier run does not stop this one.
    gInterrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

// Gives back the status it was handed, so that a caller can report and leave in one return
// statement.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "fxhost: %s\n", message.c_str());
    return status;
}

std::string BaseName(const std::string& path) {
    // Both separators count. A path without one is its own name, and a path that ends in one gives
    // an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The GL context, the loaded module and what it says about itself, for the length of one command.
struct PluginSession {
    // Members are destroyed in reverse order, so the context outlives the module object; moving
    // this line down would turn that around.
    HeadlessGLContext gl;
    PluginModule module;
    PluginDescription description;

    bool Open(const std::string& path, std::string* error) {
        // The module is loaded only once the context exists, and the error text is that of the
        // step that failed.
        if (!gl.Create(false, error) || !module.Load(path, error))
            return false;
        for (const std::string& line : gl.Skipped())
            std::fprintf(stderr, "fxhost: skipped %s\n", line.c_str());
        // Set before Describe, so that the callback is already in place while the plugin is being
        // described.
        module.SetLogCallback(LogPluginToStderr);
        return module.Describe(&description, nullptr, error);
    }
};

// Presets first, in the order given, then --set: the command line has the last word.
bool ResolveSettings(const PluginDescription& plugin, const RenderRequest& request,
                     std::vector<ParameterSetting>* settings, std::string* error) {
    // Duplicates stay in the list. The frame loops apply it from front to back, so of two entries
    // for one parameter the later is set last and holds.
    for (const std::string& preset : request.presets) {
        std::vector<std::string> entries;
        if (!ReadPreset(preset, &entries, error))
            return false;
        for (const std::string& entry : entries) {
            ParameterSetting setting;
            // An entry from a preset was not typed by the user, so its error gets the preset's
            // path in front; a bad --set is reported as it is.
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

// Defaults such as width 0 or frames -1 are passed on unchanged, and the rate goes as text.
// RunSheet overwrites frames and duration afterwards.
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
    // Computed from the index rather than added up frame by frame, so rounding errors do not pile
    // up over a long clip.
    const double seconds = request.time + static_cast<double>(index) / fps;
    instance.SetTime(seconds);
    // The default of -1 fails this test: without --bpm no beat is sent at all.
    if (request.bpm > 0.0) {
        // A bar lasts 240 / bpm seconds: at 120 bpm, phase 0.25 and 3 s this gives 1.75 bars, sent
        // as 0.75. Subtracting the floor also brings negative times into range: -0.25 bars becomes
        // 0.75.
        const double bars = request.phase + seconds * request.bpm / 240.0;
        instance.SetBeatInfo(static_cast<float>(request.bpm), static_cast<float>(bars - std::floor(bars)));
    }
}

std::string RateText(double fps) {
    char text[32];
    // Six significant digits without trailing zeros: 25 prints as "25", and 30000/1001 as "29.97".
    std::snprintf(text, sizeof(text), "%.6g", fps);
    return text;
}

}  // namespace

// Walks the words once and fills the request as it goes, so after a false return the request may
// be half filled. --set and --preset add up, a second --sweep is refused, and a repeated --input
// or --output replaces the earlier one. Rules that involve several options wait until the loop is
// done.
bool ParseRenderRequest(int argc, char** argv, int first, bool sheet, RenderRequest* request, std::string* error) {
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        // Every word but these two takes the next one as its value, even before its name is
        // recognised. An unknown option at the very end is therefore reported as needing a value.
        const bool takesValue = arg != "--pad" && arg != "--quiet";
        if (takesValue) {
            if (i + 1 >= argc) {
                *error = arg.compare(0, 2, "--") == 0 ? arg + " needs a value" : "unexpected argument " + arg;
                return false;
            }
            // Steps over the value, so the loop goes on with the next option. A value may itself
            // begin with a dash, as in --time -2.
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
            // The third conversion must find nothing: 640x360 yields two and passes, 640x360p
            // yields three and is refused.
            char tail = 0;
            if (std::sscanf(value, "%dx%d%c", &request->width, &request->height, &tail) != 2 ||
                request->width <= 0 || request->height <= 0 || request->width > 16384 || request->height > 16384) {
                *error = std::string("--size wants WxH, got ") + value;
                return false;
            }
        } else if (arg == "--frames") {
            // The number is read as a double, so the comparison with its floor is what refuses
            // 2.5. Up to 1e7 the cast below is exact.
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
            // The number served only as a check. The text is kept, for the source to take as its
            // rate and for RunSheet to convert again.
            request->fps = value;
        } else if (arg == "--time") {
            // Negative values are accepted, unlike for --start: this moves the host's clock, not
            // the place in the clip.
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
            // The command is part of the test, so --codec given to sheet ends in the unknown
            // option error, as the options below do for render.
            request->codec = value;
        } else if (sheet && arg == "--sweep") {
            if (!request->sweep.empty()) {
                *error = "a sheet sweeps one parameter: give --sweep once";
                return false;
            }
            request->sweep = value;
        } else if (sheet && arg == "--times") {
            if (!ParseTimes(value, &request->times, error))
                return false;
        } else if (sheet && arg == "--backdrop") {
            // strtol would quietly stop at a bad character, so the digits are checked first:
            // FF8000 passes, while #FF8000 and FFF are refused. The cast matters because isxdigit
            // is undefined for a negative char.
            const bool hex = std::strlen(value) == 6 && std::all_of(value, value + 6, [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            });
            if (std::strcmp(value, "checker") == 0) {
                request->backdrop = -1;
            } else if (hex) {
                request->backdrop = std::strtol(value, nullptr, 16);
            } else {
                *error = std::string("--backdrop wants checker or a colour RRGGBB in hex, got ") + value;
                return false;
            }
        } else if (sheet && arg == "--columns") {
            // 0 cannot be asked for: in the request it means that RunSheet chooses the number.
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
            // An upper limit rather than a fixed width: RunSheet does not enlarge a frame beyond
            // its own width.
            request->cellWidth = static_cast<int>(number);
        } else {
            *error = "unknown option " + arg;
            return false;
        }
    }
    // Checked after the last word, since the options may come in any order.
    if (request->input.empty() || request->output.empty()) {
        *error = std::string(sheet ? "sheet" : "render") + " needs --input and --output";
        return false;
    }
    if (sheet && request->sweep.empty() && request->times.empty()) {
        *error = "sheet needs --sweep NAME=A..B:N or --sweep NAME=*, or --times for moments of one setting";
        return false;
    }
    // The default is -1, so a positive count here can only have come from --frames.
    if (sheet && !request->times.empty() && request->frames > 0) {
        *error = "--frames warms up a held frame; with --times the clip plays up to the last moment";
        return false;
    }
    return true;
}

// The output name is checked before a context exists, and the sink is opened only when the source
// has given its size and rate. Every failure returns at once and leaves the objects opened so far
// to their destructors.
int RunRender(const RenderRequest& request) {
    std::string error;
    OutputFormat format;
    if (!ParseOutput(request.output, request.codec, &format, &error))
        return Fail(kExitUsage, error);
    PluginSession session;
    if (!session.Open(request.modulePath, &error))
        return Fail(kExitFailed, error);
    std::vector<ParameterSetting> settings;
    // A bad setting counts as a usage error, although it can be found only after the module has
    // described its parameters.
    if (!ResolveSettings(session.description, request, &settings, &error))
        return Fail(kExitUsage, error);

    FfmpegTools tools;
    // Only a PNG still rendered to something other than a video does without ffmpeg. The source
    // and the sink then get a null pointer.
    const bool needsFfmpeg = !IsPngStill(request.input) || format.kind == OutputKind::kVideo;
    if (needsFfmpeg && !tools.Find(&error))
        return Fail(kExitFailed, error);
    // From here on a signal only sets the flag, so the loop below has to keep testing it.
    CatchInterrupts();
    FrameSource source;
    if (!source.Open(needsFfmpeg ? &tools : nullptr, SourceFor(request), &error))
        return Fail(kExitFailed, error);
    const int width = source.Width();
    const int height = source.Height();
    FrameSink sink;
    // Size and rate come from the opened source, not from the request, where 0 and an empty text
    // stand for the input's own.
    if (!sink.Open(needsFfmpeg ? &tools : nullptr, request.output, format, width, height, source.Rate(), &error))
        return Fail(kExitFailed, error);

    // Declared after the session, so on every early return it is destroyed before the module it
    // was made from.
    HostInstance instance(session.module);
    if (!instance.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error))
        return Fail(kExitFailed, error);
    HostCanvas canvas;
    if (!canvas.CreateOutput(width, height))
        return Fail(kExitFailed, "cannot create the host's output framebuffer");

    // Fixed before the first frame, as ClipPosition and the test for the last frame need it. A
    // source that ends sooner fails the run.
    const int64_t total = source.FrameCount();
    ProgressLine progress(total, request.quiet, session.gl.Renderer());
    Image frame;
    for (int64_t i = 0; i < total; ++i) {
        if (!source.Next(&frame, &error)) {
            progress.Interrupt();
            // A Ctrl-C can stop ffmpeg too and so make the read fail; the flag is asked first, so
            // that the signal is reported and not its consequence.
            return Fail(gInterrupted ? kExitInterrupted : kExitFailed, gInterrupted ? "interrupted" : error);
        }
        if (!canvas.UploadInput(frame, request.pad))
            return Fail(kExitFailed, "cannot upload frame " + std::to_string(i) + " to the input texture");
        // Settings are applied again on every frame because their value may depend on the position
        // in the clip.
        const double position = ClipPosition(i, total);
        for (const ParameterSetting& setting : settings)
            instance.SetParameter(setting.index, SettingValueAt(setting, position));
        // Sent before Render, so that each frame is processed at its own time, frame 0 at --time.
        SendClock(instance, request, source.Fps(), i);
        if (canvas.Render(instance) != FF_SUCCESS) {
            progress.Interrupt();
            return Fail(kExitFailed, "the plugin failed to process frame " + std::to_string(i));
        }
        // A single PNG keeps only the last frame: reading back the others would only stall the pipeline.
        const bool keep = format.kind != OutputKind::kPng || i == total - 1;
        // The flag is tested first, so an interrupted frame is not written. Returning here also
        // skips Finish, which only a complete output reaches.
        if (gInterrupted || (keep && !sink.Write(canvas.ReadOutputPremultiplied(), &error))) {
            progress.Interrupt();
            return Fail(gInterrupted ? kExitInterrupted : kExitFailed, gInterrupted ? "interrupted" : error);
        }
        progress.Update(i + 1);
    }
    source.Close();
    canvas.Release();
    instance.Destroy();
    // Finishing can fail even after every frame was written, so the success line waits for it.
    if (!sink.Finish(&error)) {
        progress.Interrupt();
        return Fail(kExitFailed, error);
    }
    // Read once, so that the time and the speed in the summary agree. The speed has one decimal,
    // 300 frames in 7 s giving 42.9, and counts at least a millisecond to avoid dividing by zero.
    const double seconds = progress.Elapsed();
    progress.Finish("fxhost: wrote " + request.output + ": " + std::to_string(total) + " frame" +
                    (total == 1 ? "" : "s") + " " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                    RateText(source.Fps()) + " fps in " + ClockText(seconds) + " (" +
                    RateText(std::round(static_cast<double>(total) / std::max(seconds, 1e-3) * 10.0) / 10.0) +
                    " fps)");
    return kExitOk;
}

namespace {

// Transparency shows as the usual grey checkerboard behind each thumbnail, or as one colour (backdrop 0xRRGGBB)
// where small grey things, such as debris pieces, would vanish into the checks.
void CompositeOverBackdrop(const Image& thumbnail, long backdrop, Image* sheet, int left, int top) {
    // Nothing here clips: the caller must leave room in the sheet for the whole thumbnail from
    // left and top on.
    for (int y = 0; y < thumbnail.height; ++y) {
        for (int x = 0; x < thumbnail.width; ++x) {
            const uint8_t* p = thumbnail.Pixel(x, y);
            // Squares of 8 pixels counted from the thumbnail's own corner, so the pattern starts
            // alike in each cell: 153 at (0, 0), 102 at (8, 0), 153 again at (8, 8).
            const unsigned check = ((x / 8) + (y / 8)) % 2 ? 102 : 153;
            uint8_t* d = sheet->Pixel(left + x, top + y);
            for (int c = 0; c < 3; ++c) {
                // Red, green and blue are shifted down by 16, 8 and 0 bits: for FF8000, c = 1
                // gives 0x80, which is 128.
                const unsigned under = backdrop < 0 ? check : static_cast<unsigned>(backdrop >> (16 - 8 * c)) & 255u;
                // Colour is weighted by alpha here, and 127 is added to round to nearest: 200 at
                // alpha 128 over 102 gives (25600 + 12954 + 127) / 255 = 151.
                d[c] = static_cast<uint8_t>((p[c] * p[3] + under * (255u - p[3]) + 127) / 255);
            }
            d[3] = 255;
        }
    }
}

// The sheet's text scale of 2 where every text fits the width, else 1 (clipped if even that is too wide).
int FittingScale(const std::vector<std::string>& texts, int width) {
    // A single text that is too wide brings them all down to 1; an empty list gives 2.
    for (const std::string& text : texts) {
        if (TextWidth(text, 2) > width)
            return 1;
    }
    return 2;
}

// "frame_%04d.png" alone says nothing; a sequence is named with its folder.
std::string ClipName(const std::string& path) {
    const std::string base = BaseName(path);
    // Equal sizes mean that the path names no folder to show.
    if (!IsSequencePattern(path) || base.size() == path.size())
        return base;
    // The extra 1 drops the separator: clips/shot7/frame_%04d.png leaves clips/shot7, and the name
    // becomes shot7/frame_%04d.png.
    const std::string folder = path.substr(0, path.size() - base.size() - 1);
    return BaseName(folder) + "/" + base;
}

// Seconds with at most two decimals: "0.54", "6.5", "12".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", seconds);
    std::string out = text;
    // The decimal point stops this loop, so zeros before it survive: "10.00" becomes "10." here
    // and "10" below.
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

// The frames every run of a sheet sees, from the same start. A held frame is one picture for every frame. A
// played clip is decoded once and kept while its frames fit in kKeptBytes; a longer or larger one is opened
// again for every run (a second ffmpeg start and count per run).
class SheetFrames {
public:
    static constexpr double kKeptBytes = 512.0 * 1024 * 1024;

    bool Open(const FfmpegTools* ffmpeg, const SourceOptions& clip, bool play, std::string* error) {
        tools = ffmpeg;
        options = clip;
        played = play;
        // The first frame is read at once because its size decides the layout and the canvas
        // before any run starts.
        if (!source->Open(tools, options, error) || !source->Next(&first, error)) {
            if (error->empty())
                *error = "no frame in " + options.path;
            return false;
        }
        // One picture is all a held sheet needs. The source object itself stays, since RunSheet
        // still asks it for the rate.
        if (!played)
            source->Close();
        return true;
    }
    // Called once the run length is known, before the first run.
    void Plan(int64_t runLength) {
        // Multiplied as doubles, so a long run cannot overflow. A 1920x1080 frame takes about 8.3
        // MB, so a run of 64 is kept and one of 65 is not.
        keep = played && static_cast<double>(runLength) * first.width * first.height * 4.0 <= kKeptBytes;
        // Open has already taken frame 0 from the source. Storing it here, before Get appends the
        // rest, makes index i of the list frame i.
        if (keep)
            kept.push_back(first);
    }
    // Frame i of a run; each run asks for 0, 1, 2, ... in order.
    bool Get(int run, int64_t i, const Image** frame, std::string* error) {
        if (!played || (run == 0 && i == 0)) {
            *frame = &first;
            return true;
        }
        // Relies on run 0 having gone through its full length; RunSheet ends on any failure, so a
        // later run finds the list complete.
        if (keep && run > 0) {
            *frame = &kept[static_cast<size_t>(i)];
            return true;
        }
        // Reached only by a later run of a clip that is not kept. A new source with the same
        // options starts it from the same frame as before.
        if (i == 0) {
            source->Close();
            source = std::make_unique<FrameSource>();
            if (!source->Open(tools, options, error))
                return false;
        }
        // The next call overwrites this image, so the caller has to be done with a frame before
        // asking for another.
        if (!source->Next(&latest, error)) {
            if (error->empty())
                *error = options.path + " delivered fewer frames than before";
            return false;
        }
        if (keep)
            kept.push_back(latest);
        *frame = &latest;
        return true;
    }
    void Close() { source->Close(); }
    bool Played() const { return played; }
    const FrameSource& Source() const { return *source; }
    const Image& First() const { return first; }

private:
    const FfmpegTools* tools = nullptr;
    SourceOptions options;
    bool played = false;
    bool keep = false;
    std::unique_ptr<FrameSource> source = std::make_unique<FrameSource>();
    Image first;
    Image latest;
    // Grows only during run 0, when Get hands out first or latest. Pointers into it are given from
    // run 1 on, when it no longer moves.
    std::vector<Image> kept;
};

// The frames of one sheet run that are read back, ascending, with the moment of the clip each one shows.
struct SheetMoments {
    std::vector<int64_t> frames;
    std::vector<std::string> labels;   // empty when a held frame is shown

    // A run ends at the last moment shown: frames 0, 24 and 60 need 61 frames. There must be at
    // least one, as back() of an empty vector is undefined.
    int64_t RunLength() const { return frames.back() + 1; }
};

}  // namespace

// The whole layout is settled before the first render: moments become frame indices, then come
// cells, sizes and texts. The runs fill the cells, and the picture is written only after the last
// one, so a failure midway writes no sheet.
int RunSheet(const RenderRequest& request) {
    std::string error;
    if (!IsPngStill(request.output))
        return Fail(kExitUsage, "a sheet is written as one PNG file, got " + request.output);
    {
        // A throwaway sink of 1x1 pixel tries the output before the slow work begins. It gets no
        // frame and is gone at the end of this block.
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
        (!request.sweep.empty() && !ParseSweep(session.description, request.sweep, &sweep, &error)))
        return Fail(kExitUsage, error);
    const bool swept = !request.sweep.empty();
    const bool played = !request.times.empty();

    FfmpegTools tools;
    const bool needsFfmpeg = !IsPngStill(request.input);
    if (needsFfmpeg && !tools.Find(&error))
        return Fail(kExitFailed, error);
    CatchInterrupts();
    // Held: the frame at --start, shown for every warm-up frame. Played: the clip from --start, opened for the
    // last moment with a second to spare (the frames it really has are checked below).
    SourceOptions options = SourceFor(request);
    options.frames = played ? -1 : 1;
    // Counts on the times being in ascending order: for 0.5 and 2 the clip is opened for 3 s.
    options.duration = played ? request.times.back() + 1.0 : -1.0;
    SheetFrames frames;
    if (!frames.Open(needsFfmpeg ? &tools : nullptr, options, played, &error))
        return Fail(kExitFailed, error);
    const int width = frames.First().width;
    const int height = frames.First().height;
    const double fps = request.fps.empty() ? frames.Source().Fps() : std::atof(request.fps.c_str());

    SheetMoments moments;
    if (played) {
        for (const double t : request.times) {
            // The nearest frame: 0.55 s at 25 fps is 13.75, so frame 14, and its label gives that
            // frame's own time, 0.56 s.
            const int64_t frame = std::llround(t * fps);
            // With two moments on one frame, the loop below would show the first and then wait in
            // vain for the second, as it passes each frame once per run.
            if (!moments.frames.empty() && frame == moments.frames.back())
                return Fail(kExitUsage, "--times " + SecondsText(t) + " s falls on the frame of the moment before it"
                                        " at " + RateText(fps) + " fps");
            moments.frames.push_back(frame);
            moments.labels.push_back(SecondsText(request.start + static_cast<double>(frame) / fps) + " s");
        }
        const int64_t available = frames.Source().FrameCount();
        // Refused now rather than when the frames run out in the middle of a run.
        if (moments.RunLength() > available)
            return Fail(kExitFailed, request.input + " ends " + SecondsText(static_cast<double>(available) / fps) +
                                         " s after the start, before the moment " +
                                         SecondsText(request.times.back()) + " s");
    } else {
        // Several frames per cell: the plugin smooths its analysis over time and needs a few to settle.
        moments.frames.push_back((request.frames > 0 ? request.frames : 5) - 1);
    }
    // For a held frame the default count of 5 gives index 4, and so a run of 5 frames of which
    // only the last is shown.
    const int64_t runLength = moments.RunLength();
    frames.Plan(runLength);

    // One run per sweep value (or one run of the fixed settings), a cell per moment of each run, row by row.
    const int runs = swept ? static_cast<int>(sweep.values.size()) : 1;
    const int shown = static_cast<int>(moments.frames.size());
    const int cells = runs * shown;
    // No more columns than cells, which would leave an empty strip: on a held frame 3 sweep values
    // get 3 columns, and 10 get 4.
    const int columns = std::min(request.columns > 0 ? request.columns : shown > 1 ? shown : 4, cells);
    // Rounded up: 10 cells in 4 columns make (10 + 3) / 4 = 3 rows.
    const int rows = (cells + columns - 1) / columns;
    const int cellWidth = std::min(request.cellWidth, width);
    // Keeps the proportions: 1920x1080 at a width of 320 gives 180. A very flat frame could round
    // to 0, hence the minimum.
    const int cellHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * cellWidth / width)));
    const int scale = 2;
    const int gap = 12;
    // A line of text at scale 2 and 10 pixels, 6 of them above it. The height stays the same when
    // the labels drop to scale 1.
    const int labelHeight = kGlyphHeight * scale + 10;
    std::string title = session.description.name + " - " + ClipName(request.input);
    // The moment shown, and where the clip started playing when that was not its beginning.
    if (played && shown == 1)
        title += " at " + moments.labels.front();
    if (played && request.start > 0.0)
        title += (shown == 1 ? ", played from " : " played from ") + RateText(request.start) + " s";
    else if (!played && request.start > 0.0)
        title += " at " + RateText(request.start) + " s";
    std::string fixed;
    for (const std::string& preset : request.presets)
        fixed += (fixed.empty() ? "preset " : "  preset ") + BaseName(preset);
    for (const std::string& text : request.settings)
        fixed += (fixed.empty() ? "" : "  ") + text;
    // The height of a line here must match the offset at which the second line is drawn below.
    const int titleHeight = (kGlyphHeight * scale + 8) * (fixed.empty() ? 1 : 2) + 4;

    Image sheet;
    // One gap more than columns, so both edges have one: 4 columns of 320 take 1280 + 5 * 12 =
    // 1340 pixels.
    sheet.width = columns * cellWidth + (columns + 1) * gap;
    sheet.height = titleHeight + rows * (cellHeight + labelHeight) + (rows + 1) * gap;
    // The cast comes first, so that the product is not computed in int.
    sheet.rgba.assign(static_cast<size_t>(sheet.width) * sheet.height * 4, 32);
    for (size_t i = 3; i < sheet.rgba.size(); i += 4)
        sheet.rgba[i] = 255;
    const uint8_t ink[4] = {230, 230, 230, 255};
    const uint8_t dim[4] = {160, 160, 160, 255};
    DrawText(&sheet, gap, gap, title, FittingScale({title}, sheet.width - 2 * gap), ink);
    if (!fixed.empty())
        DrawText(&sheet, gap, gap + kGlyphHeight * scale + 8, fixed, FittingScale({fixed}, sheet.width - 2 * gap), dim);
    // Under each cell its sweep value, and its moment when that changes from cell to cell (a single moment is in
    // the title); all at one scale, so that no label looks more important than another.
    std::vector<std::string> labels;
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < shown; ++k) {
            std::string label = swept ? sweep.labels[static_cast<size_t>(run)] : std::string();
            if (played && (shown > 1 || !swept))
                label += (label.empty() ? "" : "  ") + moments.labels[static_cast<size_t>(k)];
            // Added run by run and moment by moment, so the position in this list is the cell
            // number computed in the loop.
            labels.push_back(label);
        }
    }
    const int labelScale = FittingScale(labels, cellWidth);

    HostCanvas canvas;
    // A held picture is uploaded just this once; the loop uploads again only for a played clip.
    if (!canvas.CreateOutput(width, height) || !canvas.UploadInput(frames.First(), request.pad))
        return Fail(kExitFailed, "cannot create the host's textures");
    ProgressLine progress(runs * runLength, request.quiet, session.gl.Renderer());
    for (int run = 0; run < runs; ++run) {
        const std::string runLabel = swept ? sweep.labels[static_cast<size_t>(run)] : std::string();
        // A fresh instance per run: nothing one setting left in the plugin's history shows in the next.
        HostInstance instance(session.module);
        if (!instance.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error))
            return Fail(kExitFailed, error);
        // The moment waited for. As the frames ascend, one pass over the run meets them in turn.
        size_t next = 0;
        for (int64_t i = 0; i < runLength; ++i) {
            if (gInterrupted) {
                progress.Interrupt();
                return Fail(kExitInterrupted, "interrupted");
            }
            const Image* frame = nullptr;
            if (!frames.Get(run, i, &frame, &error)) {
                progress.Interrupt();
                return Fail(kExitFailed, error);
            }
            if (frames.Played() && !canvas.UploadInput(*frame, request.pad))
                return Fail(kExitFailed, "cannot upload frame " + std::to_string(i) + " to the input texture");
            // Measured over this run's frames and starting again with each run, so settings that
            // change over time follow the same course for every sweep value.
            const double position = ClipPosition(i, runLength);
            for (const ParameterSetting& setting : settings)
                instance.SetParameter(setting.index, SettingValueAt(setting, position));
            // Set after the settings, so the swept value wins if a preset or --set names the same
            // parameter.
            if (swept)
                instance.SetParameter(sweep.index, sweep.values[static_cast<size_t>(run)]);
            SendClock(instance, request, fps, i);
            if (canvas.Render(instance) != FF_SUCCESS) {
                progress.Interrupt();
                return Fail(kExitFailed, "the plugin failed to process frame " + std::to_string(i) +
                                             (swept ? " of " + runLabel : std::string()));
            }
            progress.Update(run * runLength + i + 1);
            // The last moment lies on the last frame of the run, so next is not read again once it
            // has passed the end of the list.
            if (i != moments.frames[next])
                continue;
            const int cell = run * shown + static_cast<int>(next);
            // Cells fill row by row: with 4 columns of 320, cell 5 is in column 1 of row 1, and
            // its left edge is 12 + 332 = 344.
            const int left = gap + (cell % columns) * (cellWidth + gap);
            const int top = titleHeight + gap + (cell / columns) * (cellHeight + labelHeight + gap);
            CompositeOverBackdrop(Resize(canvas.ReadOutput(), cellWidth, cellHeight), request.backdrop, &sheet, left,
                                  top);
            DrawText(&sheet, left, top + cellHeight + 6, labels[static_cast<size_t>(cell)], labelScale, ink);
            ++next;
        }
        instance.Destroy();
    }
    frames.Close();
    canvas.Release();
    if (!WritePng(request.output, sheet, &error)) {
        progress.Interrupt();
        return Fail(kExitFailed, error);
    }
    std::string summary = "fxhost: wrote " + request.output + ": " + std::to_string(cells) + " cell" +
                          (cells == 1 ? "" : "s");
    // The parameter's name is taken from the first label, up to its first "=", or the whole label
    // if it has none.
    if (swept)
        summary += " of " + sweep.labels.front().substr(0, sweep.labels.front().find('='));
    progress.Finish(summary + " in " + ClockText(progress.Elapsed()));
    return kExitOk;
}
