/*
 * Plays a picture, clip or image sequence through a plugin and writes either the rendered frames
 * or one PNG sheet of labelled thumbnails. One option table drives parsing, help text and typo
 * hints, and ParseRenderRequest fills from it the request that RunRender and RunSheet then read.
 * Both check the output first, then open a PluginSession, resolve the settings, find ffmpeg where
 * it is needed and open the input. For each frame they upload, set the parameters, send the clock
 * and render, in that order, and read back what is kept. Stop signals are polled inside the loops,
 * and the real output is put in place after the last frame.
 */
#include "host/render/render_command.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/gl/gl_context.h"
#include "host/media/audio_track.h"
#include "host/media/bitmap_font.h"
#include "host/media/frame_io.h"
#include "host/media/video_encoder.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/json_preset.h"
#include "host/plugin/name_match.h"
#include "host/plugin/plugin_module.h"
#include "host/plugin/settings.h"
#include "host/render/progress.h"
#include "host/system/stop_signal.h"
#include "host/system/test_pause.h"

namespace {

// Prints the message and hands the status straight back, so that a caller can report and leave in
// one return statement. It also serves for plain notes and for the stop message, where the status
// passed is 0 and the result is ignored.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "fxhost: %s\n", message.c_str());
    return status;
}

// A run stopped by a signal: the exit status a shell gives it, and what was left of the output.
// The signal wins over the failure it caused: a Ctrl-C stops ffmpeg too, and the write to it fails.
int Stopped(ProgressLine* progress, int64_t done, int64_t total, const std::string& output, bool existed) {
    // The progress line is ended before anything is printed. A null progress means that rendering
    // had not begun, and it also picks the wording below: "stopped at frame 12/300" with one,
    // "stopped before the first frame" without.
    if (progress)
        progress->Interrupt();
    const bool sequence = IsSequencePattern(output);
    std::string kept;
    if (existed)
        kept = sequence ? ", the earlier frames kept" : ", the earlier file kept";
    Fail(0, (progress ? "stopped at frame " + std::to_string(done) + "/" + std::to_string(total)
                      : std::string("stopped before the first frame")) +
                "; " + output + " not written" + kept);
    // A signal other than SIGTERM gets the interrupted status, so a signal newly added to the
    // caught ones would be reported as an interrupt unless it is told apart here.
    return StopSignal() == SIGTERM ? kExitTerminated : kExitInterrupted;
}

// Takes either kind of slash as a separator on any platform, whichever comes last: "clips\a/b.png"
// gives "b.png". A path that ends in a slash gives an empty string.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The GL context, the loaded module and what it says about itself, for the length of one command.
struct PluginSession {
    // Members are destroyed in reverse order of declaration, so the module goes before the GL
    // context. Keep gl first: Open creates the context before it loads the module, and the
    // teardown mirrors that.
    HeadlessGLContext gl;
    PluginModule module;
    PluginDescription description;

    bool Open(const std::string& path, std::string* error) {
        // The || stops at the first failure, so the module is not loaded without a context, and
        // the error is that of the step that failed.
        if (!gl.Create(false, error) || !module.Load(path, error))
            return false;
        for (const std::string& line : gl.Skipped())
            std::fprintf(stderr, "fxhost: skipped %s\n", line.c_str());
        // Set before Describe, so that the callback is already in place when the plugin is first
        // asked about itself. The null handle there means that no instance exists yet;
        // LearnDisplayNames repeats the call with a live one.
        module.SetLogCallback(LogPluginToStderr);
        return module.Describe(&description, nullptr, error);
    }
    // Display names come from a live instance. One is made for them only when a name is not a saved one: an
    // instance costs the plugin's start-up. False when they were known already or cannot be had.
    bool LearnDisplayNames() {
        if (displayNames)
            return false;
        // Set before the attempt rather than after its success, so that a plugin whose instance
        // cannot be made is tried once and not again. The error stays in a local string, which
        // leaves the caller's earlier message about the unknown name untouched.
        displayNames = true;
        HostInstance instance(module);
        std::string error;
        return instance.Create(16, 16, &error) && module.Describe(&description, instance.Handle(), &error);
    }

private:
    bool displayNames = false;
};

// Presets first, in the order given, then --set: the command line has the last word.
bool ResolveSettingsOnce(const PluginDescription& plugin, const RenderRequest& request,
                         std::vector<ParameterSetting>* settings, std::string* error) {
    // Settings are appended, not merged. A parameter named twice stays in the list twice, and the
    // frame loops apply the list in order, so the later entry wins: Amount=0.2 from a preset
    // followed by --set Amount=0.7 renders at 0.7. Sorting the list or dropping its later
    // duplicates would break that rule.
    for (const std::string& preset : request.presets) {
        std::vector<std::string> entries;
        if (!ReadPreset(preset, &entries, error))
            return false;
        for (const std::string& entry : entries) {
            ParameterSetting setting;
            // The text from ParseSetting tells what is wrong with the entry but not where it came
            // from, so the preset's path is put in front. With several presets the user could not
            // find the entry otherwise.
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

// The settings, and the sweep of a sheet, by saved names first and by display names where those are needed.
bool ResolveSettings(PluginSession* session, const RenderRequest& request, std::vector<ParameterSetting>* settings,
                     Sweep* sweep, std::string* error) {
    const auto resolve = [&] {
        // The second attempt starts from an empty list, since a first attempt that failed halfway
        // has already pushed the settings before the bad one.
        settings->clear();
        return ResolveSettingsOnce(session->description, request, settings, error) &&
               (request.sweep.empty() || ParseSweep(session->description, request.sweep, sweep, error));
    };
    // At most two attempts are made. If the first fails, the names are learned and the whole
    // request is parsed again; if LearnDisplayNames returns false, the error of the first attempt
    // is still in place and is what the user sees.
    return resolve() || (session->LearnDisplayNames() && resolve());
}

// The parameter's name as the user wrote it in --set (or its saved name, for a preset's), with the ramp.
std::string RampName(const PluginDescription& plugin, const RenderRequest& request, const ParameterSetting& setting) {
    // Parses the --set texts once more and compares parameter indices, because a ParameterSetting
    // does not keep the words it was made from. The null error pointer goes with a failure that is
    // merely skipped here.
    for (const std::string& text : request.settings) {
        ParameterSetting parsed;
        if (ParseSetting(plugin, text, &parsed, nullptr) && parsed.index == setting.index)
            return text;
    }
    return plugin.parameters[setting.index].name + "=" + ShortestFloat(setting.from) + ".." + ShortestFloat(setting.to);
}

// "out.png" as the sequence that keeps every frame: "out_%04d.png".
std::string SequenceName(const std::string& path) {
    // The result is a printf-style pattern, so a percent sign already in the name has to be
    // doubled to stay literal: "50%.png" becomes "50%%_%04d.png". The path must have an extension;
    // the caller asks for this name only for a single PNG output.
    const size_t dot = path.rfind('.');
    std::string stem = path.substr(0, dot);
    std::string pattern;
    for (char c : stem)
        pattern += c == '%' ? std::string("%%") : std::string(1, c);
    return pattern + "_%04d" + path.substr(dot);
}

// Copies the request's view of the input unchanged. RunSheet overwrites frames and duration
// afterwards, because there --frames counts warm-up frames and the length follows from --times.
SourceOptions SourceFor(const RenderRequest& request) {
    SourceOptions options;
    options.path = request.input;
    options.start = request.start;
    options.duration = request.duration;
    options.rate = request.fps;
    options.retime = request.retime;
    options.width = request.width;
    options.height = request.height;
    options.frames = request.frames;
    options.bitsPerChannel = request.depth;
    return options;
}

// Host time and beat of frame index: the clock runs with the clip, and the bar phase of a 4/4 bar follows it.
void SendClock(const HostInstance& instance, const RenderRequest& request, double fps, int64_t index) {
    // The time is worked out from the index instead of being summed up frame by frame, so rounding
    // errors do not pile up over a long clip.
    const double seconds = request.time + static_cast<double>(index) / fps;
    instance.SetTime(seconds);
    if (request.bpm > 0.0) {
        // One 4/4 bar lasts 240 / bpm seconds. At 120 bpm, 3 seconds after time 0 and with a phase
        // of 0.25, bars is 0.25 + 1.5 = 1.75 and the phase sent is 0.75. Subtracting the floor,
        // rather than truncating, also wraps negative values upwards: -0.25 becomes 0.75. Without
        // a tempo no beat information is sent.
        const double bars = request.phase + seconds * request.bpm / 240.0;
        instance.SetBeatInfo(static_cast<float>(request.bpm), static_cast<float>(bars - std::floor(bars)));
    }
}

// --encoder: the encoder, checked before the first frame against what ffmpeg has and what the container holds; a
// format without alpha then gets the frames flattened. kExitOk, or the status of the refusal (said).
int ChooseEncoder(const FfmpegTools& tools, const RenderRequest& request, OutputFormat* format, VideoExtras* extras) {
    std::string error;
    std::vector<VideoEncoder> encoders;
    VideoEncoder chosen;
    if (format->kind != OutputKind::kVideo)
        return Fail(kExitUsage, "--encoder is for video outputs (.mp4, .mov, .webm), not " + request.output);
    // Failing to list the encoders is a failure of the run, while an encoder that does not fit is
    // a mistake in the command line, hence the two different exit statuses.
    if (!ListVideoEncoders(tools, &encoders, &error))
        return Fail(kExitFailed, error);
    if (!ChooseVideoEncoder(tools, encoders, format->video, request.encoder, &chosen, &error))
        return Fail(kExitUsage, error);
    extras->encoder = chosen.name;
    extras->encoderCodec = chosen.codec;
    extras->encoderVariant = chosen.variant;
    // Can take alpha away but not add it: a container format that was already without alpha stays
    // so whatever the encoder could keep. This has to happen before the sink is opened, which gets
    // the format as it stands then.
    format->alpha = format->alpha && EncoderKeepsAlpha(tools, chosen);
    return kExitOk;
}

// The clip's sound goes into a video output, cut to the frames rendered; a picture cannot hold it, and says so.
bool PlanAudio(const FfmpegTools& tools, const RenderRequest& request, const OutputFormat& format,
               const FrameSource& source, AudioTrack* audio, VideoExtras* extras, std::vector<std::string>* notes,
               std::string* error) {
    // A failed probe is an error, but an empty codec means that the input has no sound. That case
    // returns true without a note, and extras->audio is left as it was.
    if (!ProbeAudioCodec(tools, request.input, &audio->codec, error))
        return false;
    if (audio->codec.empty())
        return true;
    if (format.kind != OutputKind::kVideo) {
        notes->push_back("the sound of " + request.input + " is left out: " +
                         (format.kind == OutputKind::kPngSequence ? "a PNG sequence" : "a PNG") +
                         " holds none (--no-audio leaves it out without this note)");
        return true;
    }
    if (!request.retime.empty()) {
        // The pictures run at another speed; the sound at its own would drift from them.
        notes->push_back("the sound of " + request.input + " is left out: --retime changes the clip's speed");
        return true;
    }
    audio->path = request.input;
    audio->start = request.start;
    // The length comes from the frames that will be rendered, not from --duration: 90 frames at 30
    // fps give 3 seconds of sound, also when the clip turned out shorter than was asked for.
    audio->duration = static_cast<double>(source.FrameCount()) / source.Fps();
    audio->encoder = AudioEncoderFor(format.video, audio->codec);
    // Stores a pointer to the caller's AudioTrack, not a copy. The track therefore has to live as
    // long as extras is used, which in RunRender lasts until the summary line.
    extras->audio = audio;
    return true;
}

// What the output will be other than asked, known before the first frame: said after the summary.
void NoteDeviations(const PluginDescription& plugin, const RenderRequest& request,
                    const std::vector<ParameterSetting>& settings, const OutputFormat& format,
                    const VideoExtras& extras, int64_t total, int width, int height, std::vector<std::string>* notes) {
    for (const ParameterSetting& setting : settings) {
        // With a single frame there is no room for a ramp, so a setting whose two ends differ gets
        // a note. A constant setting has equal ends and passes silently.
        if (total == 1 && setting.from != setting.to)
            notes->push_back(RampName(plugin, request, setting) + " over a single frame: the frame shows its end, " +
                             ShortestFloat(setting.to));
    }
    if (format.kind == OutputKind::kPng && total > 1)
        notes->push_back(std::to_string(total) + " frames into one picture: " + request.output + " holds the last (" +
                         SequenceName(request.output) + " would keep every frame)");
    // Pictures have no block or chroma constraint, so their step is 1 and the rounding below
    // changes nothing.
    const int step = format.kind == OutputKind::kVideo ? SizeStep(format.video, extras) : 1;
    // Rounds up to the next multiple of step in integers: 1081 with a step of 4 gives 1084 / 4 * 4
    // = 1084, and 1080 gives 1083 / 4 * 4 = 1080. This predicts the size for the note; width and
    // height themselves stay as they are for rendering.
    const int wide = (width + step - 1) / step * step, high = (height + step - 1) / step * step;
    if (wide != width || high != height)
        notes->push_back(request.output + " is " + std::to_string(wide) + "x" + std::to_string(high) + ": " +
                         (step == 4 ? "HAP's 4x4 texture blocks need sizes in multiples of 4"
                                    : (extras.encoder.empty() ? "H.264" : extras.encoderCodec) +
                                          " in 4:2:0 needs even sizes") +
                         ", so the " + std::to_string(width) + "x" + std::to_string(height) +
                         " frames were padded at the " +
                         (wide != width ? (high != height ? "right and bottom" : "right") : "bottom"));
}

// Six significant digits with trailing zeros dropped: 30000/1001 prints as "29.97" and 60.0 as
// "60".
std::string RateText(double fps) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", fps);
    return text;
}

// An entry belongs to both commands or to one. FindOption treats an entry of the other command as
// if it did not exist, so --sweep given to render is reported as an unknown option.
enum class Scope { kBoth, kRender, kSheet };

// One option of render and sheet: its names, the word for its value in the help (null for a flag), which command
// takes it, its help line, and what it does to the request. Adding an option is adding an entry here.
struct RenderOption {
    const char* name;
    const char* shortName;
    const char* valueName;
    Scope scope;
    const char* help;
    // A plain function pointer, so the lambdas in the table must not capture anything. It returns
    // false with the error filled in when the value is refused. A flag is called with an empty
    // string, since ParseRenderRequest has no value for it.
    bool (*apply)(const char* value, RenderRequest* request, std::string* error);
};

// The number is written even when it is then refused, so callers parse into a local variable and
// copy it to the request after the check. 2.5 fails because its floor is 2, and a NaN fails the
// range comparisons.
bool WholeNumber(const char* value, double low, double high, double* number) {
    return ParseNumber(value, number) && *number >= low && *number <= high && *number == std::floor(*number);
}

// Its result is false on purpose, so that a check can be written as "condition || Refuse(...)" or
// simply return the refusal.
bool Refuse(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

constexpr const char* kYesAndNo = "-y replaces an output that exists and -n never does: give one of them";

// The order here is the order of the help text. An option given again replaces its earlier value,
// except that --set and --preset collect their values in order and --sweep refuses a second one.
// Names must be unique within a command, because FindOption returns the first match.
const RenderOption kOptions[] = {
    {"--input", nullptr, "IN", Scope::kBoth, "the picture, clip or sequence played into the plugin",
     [](const char* v, RenderRequest* r, std::string*) { r->input = v; return true; }},
    {"--output", nullptr, "OUT", Scope::kBoth, "the file (or %04d sequence) written",
     [](const char* v, RenderRequest* r, std::string*) { r->output = v; return true; }},
    {"--overwrite", "-y", nullptr, Scope::kBoth, "replace an output that exists (it is refused otherwise)",
     [](const char*, RenderRequest* r, std::string* e) {
         // Each of the two options checks for the other, so the conflict is caught in either
         // order, while repeating the same one is accepted.
         if (r->overwrite == Overwrite::kNever)
             return Refuse(e, kYesAndNo);
         r->overwrite = Overwrite::kYes;
         return true;
     }},
    {"--no-overwrite", "-n", nullptr, Scope::kBoth, "never replace an output that exists",
     [](const char*, RenderRequest* r, std::string* e) {
         if (r->overwrite == Overwrite::kYes)
             return Refuse(e, kYesAndNo);
         r->overwrite = Overwrite::kNever;
         return true;
     }},
    {"--set", nullptr, "NAME=VALUE", Scope::kBoth,
     "a parameter in its own units or an option label; NAME=A..B ramps over the clip",
     [](const char* v, RenderRequest* r, std::string*) { r->settings.push_back(v); return true; }},
    {"--preset", nullptr, "FILE", Scope::kBoth, "a JSON object {\"NAME\": value or \"label\", ...}; --set overrides it",
     [](const char* v, RenderRequest* r, std::string*) { r->presets.push_back(v); return true; }},
    {"--size", nullptr, "WxH", Scope::kBoth, "host viewport, each side 1 to 16384; the input is scaled to it",
     [](const char* v, RenderRequest* r, std::string* e) {
         char tail = 0;
         // The extra %c catches trailing text: "1280x720" fills two fields, whereas "1280x720p"
         // fills three and is refused. A count below 2 means that a side or the x is missing.
         if (std::sscanf(v, "%dx%d%c", &r->width, &r->height, &tail) != 2 || r->width <= 0 || r->height <= 0)
             return Refuse(e, std::string("--size wants WxH, got ") + v);
         if (r->width > kMaxSide || r->height > kMaxSide)
             return Refuse(e, std::string("--size takes at most ") + std::to_string(kMaxSide) + " pixels a side, got " +
                                  v);
         return true;
     }},
    {"--start", nullptr, "S", Scope::kBoth, "seconds into the input",
     [](const char* v, RenderRequest* r, std::string* e) {
         return (ParseNumber(v, &r->start) && r->start >= 0) ||
                Refuse(e, std::string("--start wants seconds from 0 on, got ") + v);
     }},
    {"--duration", nullptr, "D", Scope::kBoth, "seconds of the input (of a still: how long it is shown)",
     [](const char* v, RenderRequest* r, std::string* e) {
         return (ParseNumber(v, &r->duration) && r->duration > 0) ||
                Refuse(e, std::string("--duration wants a positive number of seconds, got ") + v);
     }},
    {"--frames", nullptr, "N", Scope::kBoth,
     "frames of a still, at most N of a clip; warm-up frames of a held sheet frame (5)",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         // The upper bound of ten million keeps the conversion to an integer below well within
         // range.
         if (!WholeNumber(v, 1, 1e7, &n))
             return Refuse(e, std::string("--frames wants a whole count of at least 1, got ") + v);
         r->frames = static_cast<int64_t>(n);
         return true;
     }},
    {"--fps", nullptr, "F", Scope::kBoth,
     "frame rate: a clip converted to it, its length kept (frames repeated or dropped); a sequence or a still "
     "played at it (default: the input's; 60 for a still)",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         if (!ParseNumber(v, &n) || n <= 0 || n > 1000)
             return Refuse(e, std::string("--fps wants a rate above 0 and at most 1000, got ") + v);
         // The number is parsed just to check it; the request keeps the text, which is passed on
         // to the source as written. An empty string means that the option was not given.
         r->fps = v;
         return true;
     }},
    {"--retime", nullptr, "F", Scope::kBoth, "every frame of the input played at rate F: a clip runs faster or slower",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         if (!ParseNumber(v, &n) || n <= 0 || n > 1000)
             return Refuse(e, std::string("--retime wants a rate above 0 and at most 1000, got ") + v);
         r->retime = v;
         return true;
     }},
    {"--time", nullptr, "T", Scope::kBoth, "host time of the first frame; time runs at frame index / rate",
     [](const char* v, RenderRequest* r, std::string* e) {
         return ParseNumber(v, &r->time) || Refuse(e, std::string("--time wants a number of seconds, got ") + v);
     }},
    {"--bpm", nullptr, "B", Scope::kBoth, "tempo in beats a minute, above 0 and at most 1000",
     [](const char* v, RenderRequest* r, std::string* e) {
         // Zero is refused because SendClock takes a tempo that is not above 0 to mean that there
         // is no beat at all.
         return (ParseNumber(v, &r->bpm) && r->bpm > 0 && r->bpm <= 1000) ||
                Refuse(e, std::string("--bpm wants a tempo above 0 and at most 1000 beats a minute, got ") + v);
     }},
    {"--phase", nullptr, "P", Scope::kBoth, "the 4/4 bar phase at time 0, advancing with the clip",
     [](const char* v, RenderRequest* r, std::string* e) {
         return ParseNumber(v, &r->phase) || Refuse(e, std::string("--phase wants a number, got ") + v);
     }},
    {"--depth", nullptr, "8|16", Scope::kBoth,
     "bits per channel: 16 decodes 16, runs a float host (RGBA16F) and writes 16 to PNG or ProRes 4444 "
     "(8-bit-only outputs are refused); the preview keeps 8",
     [](const char* v, RenderRequest* r, std::string* e) {
         // Compared as text, so "16.0" or "08" is refused and atoi below can meet nothing but the
         // two accepted spellings. The render code relies on that: it tests for 16 and treats
         // anything else as 8.
         if (std::strcmp(v, "8") != 0 && std::strcmp(v, "16") != 0)
             return Refuse(e, std::string("--depth wants 8 or 16 bits per channel, got ") + v);
         r->depth = std::atoi(v);
         return true;
     }},
    {"--pad", nullptr, nullptr, Scope::kBoth, "input texture at powers of two, as some hosts allocate it",
     [](const char*, RenderRequest* r, std::string*) { r->pad = true; return true; }},
    {"--quiet", nullptr, nullptr, Scope::kBoth, "no progress line, summary or notes; errors only",
     [](const char*, RenderRequest* r, std::string*) { r->quiet = true; return true; }},
    {"--no-audio", nullptr, nullptr, Scope::kRender, "leave the input's sound out (a video output carries it)",
     [](const char*, RenderRequest* r, std::string*) { r->noAudio = true; return true; }},
    {"--encoder", nullptr, "NAME", Scope::kRender,
     "any video encoder of the installed ffmpeg that fits the output (libx265, prores_ks, h264_nvenc, ...), "
     "and HAP's forms for .mov: hap, hap_alpha (keeps alpha), hap_q",
     [](const char* v, RenderRequest* r, std::string*) { r->encoder = v; return true; }},
    {"--codec", nullptr, "C", Scope::kRender, "h264 | qtrle | prores | vp9 (by the output's extension)",
     [](const char* v, RenderRequest* r, std::string*) { r->codec = v; return true; }},
    {"--sweep", nullptr, "NAME=A..B:N|NAME=*", Scope::kSheet, "the parameter stepped from cell to cell",
     [](const char* v, RenderRequest* r, std::string* e) {
         if (!r->sweep.empty())
             return Refuse(e, "a sheet sweeps one parameter: give --sweep once");
         r->sweep = v;
         return true;
     }},
    {"--times", nullptr, "T1,T2,...|A..B:N", Scope::kSheet,
     "play the clip from --start and show these moments (seconds after it), a row per sweep value",
     [](const char* v, RenderRequest* r, std::string* e) { return ParseTimes(v, &r->times, e); }},
    {"--backdrop", nullptr, "B", Scope::kSheet,
     "what shows through transparency, checker (default) or a colour RRGGBB",
     [](const char* v, RenderRequest* r, std::string* e) {
         // The length is tested first, which keeps v + 6 inside the string. The cast is needed
         // because isxdigit is undefined for a negative char, as a byte above 127 can be.
         const bool hex = std::strlen(v) == 6 && std::all_of(v, v + 6, [](char c) {
             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
         // The request holds -1 for the checkerboard and 0xRRGGBB for a colour, so any negative
         // value reads as "checker" when compositing. "ff8000" becomes 0xff8000, and black is 0,
         // which is why 0 cannot stand for the default.
         if (std::strcmp(v, "checker") == 0)
             r->backdrop = -1;
         else if (hex)
             r->backdrop = std::strtol(v, nullptr, 16);
         else
             return Refuse(e, std::string("--backdrop wants checker or a colour RRGGBB in hex, got ") + v);
         return true;
     }},
    {"--columns", nullptr, "C", Scope::kSheet, "cells a row (4, or one per moment)",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         if (!WholeNumber(v, 1, 64, &n))
             return Refuse(e, std::string("--columns wants a whole number from 1 to 64, got ") + v);
         r->columns = static_cast<int>(n);
         return true;
     }},
    {"--cell-width", nullptr, "W", Scope::kSheet, "pixels a cell (320)",
     [](const char* v, RenderRequest* r, std::string* e) {
         double n = 0;
         if (!WholeNumber(v, 16, 4096, &n))
             return Refuse(e, std::string("--cell-width wants a whole number of pixels from 16 to 4096, got ") + v);
         r->cellWidth = static_cast<int>(n);
         return true;
     }},
};

// The single lookup by name, shared by the parser and RenderOptionArity. It returns a pointer into
// the static table, valid for the life of the program, or null for a name the command does not
// take.
const RenderOption* FindOption(const std::string& name, bool sheet) {
    for (const RenderOption& option : kOptions) {
        const bool named = name == option.name || (option.shortName && name == option.shortName);
        if (named && (option.scope == Scope::kBoth || option.scope == (sheet ? Scope::kSheet : Scope::kRender)))
            return &option;
    }
    return nullptr;
}

bool IsHelp(const std::string& word) { return word == "-h" || word == "--help"; }

// "unknown option NAME", with the nearest option of the command where one is near enough to be a typo.
std::string UnknownOption(const std::string& name, const std::string& command, bool sheet) {
    // --help is handled outside the table, so it is added by hand here to be offered as a
    // suggestion too. Short names are not offered.
    std::vector<std::string> names = {"--help"};
    for (const RenderOption& option : kOptions)
        if (option.scope == Scope::kBoth || option.scope == (sheet ? Scope::kSheet : Scope::kRender))
            names.push_back(option.name);
    return UnknownOptionText(name, names, "fxhost " + command + " --help");
}

}  // namespace

std::string UnknownOptionText(const std::string& name, const std::vector<std::string>& options,
                              const std::string& help) {
    // An empty result means that no option is near enough. When "--ouput" finds "--output", the
    // text reads "unknown option --ouput: did you mean --output? (fxhost render --help lists
    // them)"; without a match the question is left out.
    const std::string nearest = NearestName(name, options);
    return "unknown option " + name + (nearest.empty() ? " (" : ": did you mean " + nearest + "? (") + help +
           " lists them)";
}

bool SplitInlineValue(const std::string& word, std::string* name, std::string* value) {
    // Splits at the first equals sign, so "--set=Amount=0.5" gives the name "--set" and the value
    // "Amount=0.5". Words without a leading "--" are not split, and in that case *value is left
    // untouched.
    const size_t equals = word.find('=');
    if (word.compare(0, 2, "--") != 0 || equals == std::string::npos) {
        *name = word;
        return false;
    }
    *name = word.substr(0, equals);
    *value = word.substr(equals + 1);
    return true;
}

// Returns 1 for an option that takes a value, 0 for a flag and -1 for a name the command does not
// know. Callers have to test for -1 before using the result as a truth value.
int RenderOptionArity(const std::string& name, bool sheet) {
    const RenderOption* option = FindOption(name, sheet);
    return option ? option->valueName != nullptr : -1;
}

std::string OptionHelp(const std::string& names, const std::string& help) {
    constexpr size_t kColumn = 24;
    constexpr size_t kWidth = 116;
    std::string text = "  " + names;
    // Names that leave at least one blank before column 24 are padded up to it. Longer ones stay
    // on a line of their own and the help starts on the next, so the help texts line up in both
    // cases.
    text += text.size() < kColumn ? std::string(kColumn - text.size(), ' ') : "\n" + std::string(kColumn, ' ');
    // Words wrapped at the width, each further line under the first.
    size_t lineStart = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    size_t begin = 0;
    while (begin < help.size()) {
        size_t end = help.find(' ', begin);
        end = end == std::string::npos ? help.size() : end;
        const std::string word = help.substr(begin, end - begin);
        // A length above kColumn means that the line already holds a word. Without that first
        // test, a word too long for the width would break the line again and again for nothing;
        // this way it stands alone on its line, unbroken. The 1 counts the blank before the word.
        if (text.size() - lineStart > kColumn && text.size() - lineStart + 1 + word.size() > kWidth) {
            text += "\n" + std::string(kColumn, ' ');
            // Points at the start of the new line, its indentation included, so that the lengths
            // measured from it compare with kColumn and kWidth as on the first line.
            lineStart = text.size() - kColumn;
        } else if (text.size() - lineStart > kColumn) {
            text += ' ';
        }
        text += word;
        // Steps over the blank. After the last word begin is one past the end of the text, which
        // ends the loop.
        begin = end + 1;
    }
    return text + "\n";
}

std::string RenderOptionsHelp(OptionsOf which) {
    std::string text;
    for (const RenderOption& option : kOptions) {
        const bool render = option.scope != Scope::kSheet;
        const bool sheet = option.scope != Scope::kRender;
        // An entry of scope kBoth sets both flags, so it is listed for render, for sheet and as
        // shared, but in neither of the lists that hold what one command has alone. The last
        // branch is that of the options of sheet alone.
        const bool listed = which == OptionsOf::kRender       ? render
                            : which == OptionsOf::kSheet      ? sheet
                            : which == OptionsOf::kShared     ? render && sheet
                            : which == OptionsOf::kRenderOnly ? !sheet
                                                              : !render;
        if (!listed)
            continue;
        std::string names = option.shortName ? std::string(option.shortName) + ", " : std::string();
        names += option.name;
        if (option.valueName)
            names += std::string(" ") + option.valueName;
        text += OptionHelp(names, option.help);
    }
    return text;
}

bool ParseRenderRequest(int argc, char** argv, int first, bool sheet, RenderRequest* request, std::string* error) {
    const std::string command = sheet ? "sheet" : "render";
    // Help is looked for before anything is parsed, so it works next to arguments that would be
    // refused. The scan does not tell values from options: a value of "-h" also asks for help.
    // True is then returned with the other fields unset, so the caller has to look at help before
    // it runs the request.
    for (int i = first; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            request->help = true;
            return true;
        }
    }
    for (int i = first; i < argc; ++i) {
        const std::string word = argv[i];
        // Anything that does not start with a dash is the module path, and so is a lone "-" or an
        // empty word. A second such word is refused with the first one named, which helps when a
        // value was split by a missing quote.
        if (word.size() < 2 || word[0] != '-') {
            if (!request->modulePath.empty())
                return Refuse(error, "unexpected argument " + word + " (the module is " + request->modulePath + ")");
            request->modulePath = word;
            continue;
        }
        std::string name, inlineValue;
        const bool hasInline = SplitInlineValue(word, &name, &inlineValue);
        const RenderOption* option = FindOption(name, sheet);
        if (!option)
            return Refuse(error, UnknownOption(name, command, sheet));
        std::string value;
        if (option->valueName) {
            // A value joined with "=" is taken even when empty. Otherwise the next word is taken
            // whatever it looks like, so that "--time -2" works without an equals sign.
            if (hasInline)
                value = inlineValue;
            else if (i + 1 < argc)
                value = argv[++i];
            else
                return Refuse(error, name + " needs a value: " + name + " " + option->valueName);
        } else if (hasInline) {
            return Refuse(error, name + " takes no value, got " + word);
        }
        if (!option->apply(value.c_str(), request, error))
            return false;
    }
    // Rules between options are checked after the loop, which makes them independent of the order
    // on the command line.
    if (!request->encoder.empty() && !request->codec.empty())
        return Refuse(error, "--codec picks one of the output format's own encoders, --encoder any of ffmpeg's: give "
                             "one of them");
    if (!request->fps.empty() && !request->retime.empty())
        return Refuse(error, "--fps converts the rate keeping the length, --retime plays the frames at another rate: "
                             "give one of them");
    if (request->input.empty() || request->output.empty())
        return Refuse(error, command + " needs --input and --output");
    if (sheet && request->sweep.empty() && request->times.empty())
        return Refuse(error, "sheet needs --sweep NAME=A..B:N or --sweep NAME=*, or --times for moments of one setting");
    if (sheet && !request->times.empty() && request->frames > 0)
        return Refuse(error, "--frames warms up a held frame; with --times the clip plays up to the last moment");
    return true;
}

int RunRender(const RenderRequest& request) {
    std::string error;
    int placed = kExitOk;
    // The steps run from cheap to costly: names and formats first, then the plugin, ffmpeg, the
    // input and the output. A mistake in the command line is thus reported before an encoder is
    // started.
    if (!CheckOutputPlace(request.output, &placed, &error))
        return Fail(placed, error);
    OutputFormat format;
    if (!ParseOutput(request.output, request.codec, &format, &error))
        return Fail(kExitUsage, error);
    // The depth comes from the request rather than from the output's name, so it is filled in
    // here, ahead of CheckOutputDepth, which is given nothing but the format.
    format.bitsPerChannel = request.depth;
    // An encoder of the user's is checked for the codec it makes, not for the depth it keeps: at 16 bits video
    // goes only through the one format known to hold them.
    if (format.kind == OutputKind::kVideo && request.depth == 16 && !request.encoder.empty())
        return Fail(kExitUsage, "--depth 16 writes video only as ProRes 4444 (.mov with --codec prores); --encoder " +
                                    request.encoder + " is for 8 bits per channel");
    if (!CheckOutputDepth(format, &error))
        return Fail(kExitUsage, error);
    // A sequence's frames are known once the input is; a single file is checked before anything is loaded.
    const std::vector<std::string> inputs = {request.input};
    bool existed = false;
    int status = kExitOk;
    if (format.kind != OutputKind::kPngSequence &&
        !CheckOutputFree(request.output, 1, inputs, request.overwrite, &existed, &status, &error))
        return Fail(status, error);
    PluginSession session;
    if (!session.Open(request.modulePath, &error))
        return Fail(kExitFailed, error);
    std::vector<ParameterSetting> settings;
    // Filled in by nobody: --sweep is not an option of render, so request.sweep is empty and
    // ResolveSettings skips the sweep.
    Sweep unused;
    if (!ResolveSettings(&session, request, &settings, &unused, &error))
        return Fail(kExitUsage, error);

    FfmpegTools tools;
    // A PNG still rendered to PNG gets by without ffmpeg, so that case works where none is
    // installed. Otherwise the tools are looked for once, here, and a null pointer is passed on
    // when they are not needed.
    const bool needsFfmpeg = !IsPngStill(request.input) || format.kind == OutputKind::kVideo;
    if (needsFfmpeg && !tools.Find(&error))
        return Fail(kExitFailed, error);
    VideoExtras extras;
    if (!request.encoder.empty()) {
        const int refused = ChooseEncoder(tools, request, &format, &extras);
        if (refused != kExitOk)
            return refused;
    }
    // Ctrl-C or a kill ends the loop between frames, so the temporary output is removed rather than left behind.
    CatchStopSignals();
    FrameSource source;
    // A stop signal can itself make the opening fail, so it is asked about before the error is
    // reported. No progress line exists yet, hence the null.
    if (!source.Open(needsFfmpeg ? &tools : nullptr, SourceFor(request), &error))
        return StopSignal() ? Stopped(nullptr, 0, 0, request.output, existed) : Fail(kExitFailed, error);
    const int width = source.Width();
    const int height = source.Height();
    // The check put off above for sequences: it needs the number of files that will be written,
    // and the source knows that only once it is open. It still comes before the sink is opened.
    if (format.kind == OutputKind::kPngSequence &&
        !CheckOutputFree(request.output, source.FrameCount(), inputs, request.overwrite, &existed, &status, &error))
        return Fail(status, error);
    std::vector<std::string> notes;
    if (request.depth == 8 && source.InputBits() > 8)
        notes.push_back(request.input + " has " + std::to_string(source.InputBits()) +
                        " bits per channel; the render ran at 8, so " + request.output +
                        " holds 8 (--depth 16 keeps more, into a PNG, a PNG sequence or .mov --codec prores)");
    AudioTrack audio;
    const int64_t total = source.FrameCount();
    // Looked for only in clips: a still, a numbered sequence and a PNG have no sound to probe.
    // This must come before the sink is opened, because extras carries the track to it.
    if (needsFfmpeg && !source.IsStill() && !IsSequencePattern(request.input) && !request.noAudio) {
        if (!PlanAudio(tools, request, format, source, &audio, &extras, &notes, &error))
            return Fail(kExitFailed, error);
    }
    FrameSink sink;
    if (!sink.Open(needsFfmpeg ? &tools : nullptr, request.output, format, width, height, source.Rate(), &error,
                   extras))
        return Fail(kExitFailed, error);
    sink.SetInputs(inputs);

    // Declared after the session, so it is destroyed before the module and the GL context on each
    // early return below. The same holds for the canvas.
    HostInstance instance(session.module);
    if (!instance.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error))
        return Fail(kExitFailed, error);
    HostCanvas canvas;
    if (!canvas.CreateOutput(width, height, request.depth))
        return Fail(kExitFailed, "cannot create the host's output framebuffer");

    NoteDeviations(session.description, request, settings, format, extras, total, width, height, &notes);
    ProgressLine progress(total, request.quiet, session.gl.Renderer());
    // At 16 bits per channel the frames travel as Image16 into an RGBA16F input, a float host's.
    const bool deep = request.depth == 16;
    Image frame;
    Image16 frame16;
    for (int64_t i = 0; i < total; ++i) {
        if (StopSignal())
            return Stopped(&progress, i, total, request.output, existed);
        // Either branch fills one of the two frame buffers and leaves the other empty for the
        // whole run. On failure the signal is asked about first, since a stopped ffmpeg looks like
        // a broken input.
        if (!(deep ? source.Next16(&frame16, &error) : source.Next(&frame, &error))) {
            if (StopSignal())
                return Stopped(&progress, i, total, request.output, existed);
            progress.Interrupt();
            return Fail(kExitFailed, error);
        }
        if (!(deep ? canvas.UploadInput16(frame16, request.pad) : canvas.UploadInput(frame, request.pad)))
            return Fail(kExitFailed, "cannot upload frame " + std::to_string(i) + " to the input texture");
        const double position = ClipPosition(i, total);
        // Constant settings are sent again for each frame along with the ramps, which keeps the
        // order of the list decisive on each frame: for a parameter named twice, the last entry is
        // what the plugin renders with.
        for (const ParameterSetting& setting : settings)
            instance.SetParameter(setting.index, SettingValueAt(setting, position));
        // Uses the source's rate, which is also the one the summary states, so that host time and
        // the written frames advance together.
        SendClock(instance, request, source.Fps(), i);
        if (canvas.Render(instance) != FF_SUCCESS) {
            progress.Interrupt();
            return Fail(kExitFailed, "the plugin failed to process frame " + std::to_string(i));
        }
        // A single PNG keeps only the last frame: reading back the others would only stall the pipeline.
        const bool keep = format.kind != OutputKind::kPng || i == total - 1;
        const auto write = [&] {
            return deep ? sink.Write16(canvas.ReadOutputPremultipliedFloat(), &error)
                        : sink.Write(canvas.ReadOutputPremultiplied(), &error);
        };
        // Asked again after the render, so that a signal that came meanwhile does not start
        // another read-back and write.
        if (StopSignal())
            return Stopped(&progress, i, total, request.output, existed);
        if (keep && !write()) {
            if (StopSignal())
                return Stopped(&progress, i, total, request.output, existed);
            progress.Interrupt();
            return Fail(kExitFailed, error);
        }
        progress.Update(i + 1);
    }
    // The decoder, the canvas and the instance are given up before the output is finished. Nothing
    // below renders or reads a frame; the rate of the source is still asked for in the summary.
    source.Close();
    canvas.Release();
    instance.Destroy();
    TestPause("finish");
    // Without -y an output that appeared during the render is kept; so is the render, under the name said.
    if (!sink.Finish(&error, request.overwrite == Overwrite::kYes)) {
        // Finishing can fail because of the signal, just as a write can. By now each frame has
        // been rendered, so the count reported is total of total.
        if (StopSignal())
            return Stopped(&progress, total, total, request.output, existed);
        progress.Interrupt();
        return Fail(kExitFailed, error);
    }
    notes.insert(notes.end(), sink.Notes().begin(), sink.Notes().end());
    const double seconds = progress.Elapsed();
    // The speed is rounded to one decimal: 300 frames in 7 seconds are 42.857, times 10 and
    // rounded 429, so "42.9" is printed. The floor of a millisecond prevents a division by zero
    // when the run was too short to measure.
    progress.Finish("fxhost: wrote " + request.output + ": " + std::to_string(total) + " frame" +
                    (total == 1 ? "" : "s") + " " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                    RateText(source.Fps()) + " fps in " + ClockText(seconds) + " (" +
                    RateText(std::round(static_cast<double>(total) / std::max(seconds, 1e-3) * 10.0) / 10.0) +
                    " fps)" + (extras.audio ? "; " + audio.Description(format.video) : std::string()));
    // Added after the render because the sink is what knows whether frames were flattened. The
    // hint depends on the encoder: for HAP there is a sibling form with alpha, otherwise another
    // output format is suggested.
    if (sink.Flattened())
        notes.push_back(request.output + " holds no alpha" +
                        (extras.encoder.empty() ? std::string()
                                                : " from " + (extras.encoderVariant.empty() ? extras.encoder
                                                                                            : extras.encoderVariant)) +
                        ": the transparent parts were laid over black (" +
                        (extras.encoderCodec == "hap" ? "--encoder hap_alpha keeps alpha"
                                                      : ".mov, .webm and PNG keep alpha") +
                        ")");
    // Notes come after the summary so that the progress line cannot overwrite them. Fail serves
    // just as the printer here, and a run with notes still returns success.
    for (const std::string& note : notes)
        if (!request.quiet)
            Fail(0, note);
    return kExitOk;
}

namespace {

// Transparency shows as the usual grey checkerboard behind each thumbnail, or as one colour (backdrop 0xRRGGBB)
// where small grey things, such as debris pieces, would vanish into the checks.
void CompositeOverBackdrop(const Image& thumbnail, long backdrop, Image* sheet, int left, int top) {
    for (int y = 0; y < thumbnail.height; ++y) {
        for (int x = 0; x < thumbnail.width; ++x) {
            const uint8_t* p = thumbnail.Pixel(x, y);
            // Squares of 8 pixels, counted from the thumbnail's own corner, so each cell starts
            // with the same light square wherever it lies on the sheet.
            const unsigned check = ((x / 8) + (y / 8)) % 2 ? 102 : 153;
            uint8_t* d = sheet->Pixel(left + x, top + y);
            for (int c = 0; c < 3; ++c) {
                // Takes the bytes from the top down: for 0xff8000 the shifts by 16, 8 and 0 give
                // 255, 128 and 0 for red, green and blue.
                const unsigned under = backdrop < 0 ? check : static_cast<unsigned>(backdrop >> (16 - 8 * c)) & 255u;
                // The colour is multiplied by its alpha here, so the thumbnail must hold colour
                // that is not premultiplied yet. Adding 127 rounds to nearest: 200 at alpha 128
                // over 153 is (25600 + 19431 + 127) / 255 = 177.
                d[c] = static_cast<uint8_t>((p[c] * p[3] + under * (255u - p[3]) + 127) / 255);
            }
            d[3] = 255;
        }
    }
}

// The same at 16 bits per channel, into a sheet of its own whose other pixels stay transparent.
void CompositeOverBackdrop16(const Image16& thumbnail, long backdrop, Image16* sheet, int left, int top) {
    for (int y = 0; y < thumbnail.height; ++y) {
        for (int x = 0; x < thumbnail.width; ++x) {
            const uint16_t* p = thumbnail.Pixel(x, y);
            const uint64_t check = ((x / 8) + (y / 8)) % 2 ? 102 : 153;
            uint16_t* d = sheet->Pixel(left + x, top + y);
            for (int c = 0; c < 3; ++c) {
                const uint64_t under =
                    (backdrop < 0 ? check : static_cast<uint64_t>(backdrop >> (16 - 8 * c)) & 255u) * 257u;
                // The uint64_t is needed: two uint16_t values are promoted to int, and 65535 *
                // 65535 does not fit in a 32-bit one.
                d[c] = static_cast<uint16_t>((uint64_t{p[c]} * p[3] + under * (65535u - p[3]) + 32767u) / 65535u);
            }
            // Full alpha also marks the pixel as part of a cell. DeepSheet fills in the pixels
            // whose alpha is still 0, so a cell pixel left at 0 would be overwritten with the
            // ground.
            d[3] = 65535;
        }
    }
}

// The sheet at 16 bits per channel: its cells as composited at 16 bits, the rest (ground, title, labels) widened.
Image16 DeepSheet(const Image& sheet, const Image16& cells) {
    // Both pictures must have the same size, since one index runs through the two. A pixel with
    // alpha 0 was touched by no cell and takes the 8-bit sheet's value times 257: text of level
    // 230 becomes 59110.
    Image16 out = cells;
    for (size_t i = 0; i < out.rgba.size(); i += 4)
        if (out.rgba[i + 3] == 0)
            for (size_t c = 0; c < 4; ++c)
                out.rgba[i + c] = static_cast<uint16_t>(sheet.rgba[i + c] * 257u);
    return out;
}

// The sheet's text scale of 2 where every text fits the width, else 1 (clipped if even that is too wide).
int FittingScale(const std::vector<std::string>& texts, int width) {
    for (const std::string& text : texts) {
        // One text that is too wide takes the whole group down to 1, which is what keeps the
        // labels under the cells at one common size.
        if (TextWidth(text, 2) > width)
            return 1;
    }
    return 2;
}

// "frame_%04d.png" alone says nothing; a sequence is named with its folder.
std::string ClipName(const std::string& path) {
    const std::string base = BaseName(path);
    // Equal lengths mean that the path has no folder part to show. Otherwise
    // "shots/a/frame_%04d.png" is cut to the folder "shots/a", the separator dropped by the extra
    // 1, and named "a/frame_%04d.png".
    if (!IsSequencePattern(path) || base.size() == path.size())
        return base;
    const std::string folder = path.substr(0, path.size() - base.size() - 1);
    return BaseName(folder) + "/" + base;
}

// Seconds with at most two decimals: "0.54", "6.5", "12".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", seconds);
    std::string out = text;
    // The format always prints a decimal point, so the stripping of zeros stops there at the
    // latest: "100.00" becomes "100." and then "100", not "1".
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
    // 1920x1080 at 4 bytes a pixel is 8294400 bytes, so 64 frames of that size fit; at 16 bits per
    // channel, with 8 bytes a pixel, 32 do.
    static constexpr double kKeptBytes = 512.0 * 1024 * 1024;

    bool Open(const FfmpegTools* ffmpeg, const SourceOptions& clip, bool play, std::string* error) {
        // The tools are kept by pointer for the later reopenings, so they have to outlive this
        // object.
        tools = ffmpeg;
        options = clip;
        played = play;
        deep = clip.bitsPerChannel == 16;
        // The first frame is read at once, because its size decides the layout of the sheet. The
        // source of a played clip then stands at frame 1, which Get relies on. A read can also
        // fail without an error text at the end of the input, so one is supplied.
        if (!source->Open(tools, options, error) || !NextFrame(&first, &first16, error)) {
            if (error->empty())
                *error = "no frame in " + options.path;
            return false;
        }
        if (!played)
            source->Close();
        return true;
    }
    // Called once the run length is known, before the first run.
    void Plan(int64_t runLength) {
        // Computed in double, so a long run of large frames cannot overflow. The first frame,
        // already read by Open, goes in as element 0, so that the index in the list equals the
        // frame number; Plan must therefore run once, after Open and before the first Get.
        keep = played && static_cast<double>(runLength) * first.width * first.height * (deep ? 8.0 : 4.0) <=
                             kKeptBytes;
        if (keep && deep)
            kept16.push_back(first16);
        else if (keep)
            kept.push_back(first);
    }
    // Get for a source of 16 bits per channel.
    bool Get16(int run, int64_t i, const Image16** frame, std::string* error) {
        const Image* unused = nullptr;
        return Get(run, i, &unused, error, frame);
    }
    // Frame i of a run; each run asks for 0, 1, 2, ... in order.
    bool Get(int run, int64_t i, const Image** frame, std::string* error, const Image16** frame16 = nullptr) {
        // Covers the held picture for any index, and frame 0 of the first run, which Open has
        // already taken from the source. Reading it again would shift that run by one frame.
        if (!played || (run == 0 && i == 0)) {
            *frame = &first;
            if (frame16)
                *frame16 = &first16;
            return true;
        }
        // Later runs read from memory what the first run stored. This needs the first run to have
        // gone to its end; the lists do not grow any more by then, so the pointers given out stay
        // valid.
        if (keep && run > 0) {
            if (deep)
                *frame16 = &kept16[static_cast<size_t>(i)];
            else
                *frame = &kept[static_cast<size_t>(i)];
            return true;
        }
        // Reached only by a later run of a clip too large to keep, as frame 0 of the first run has
        // returned above. A new FrameSource starts the clip over, and no frame is skipped because
        // this one has not been read ahead.
        if (i == 0) {
            source->Close();
            source = std::make_unique<FrameSource>();
            if (!source->Open(tools, options, error))
                return false;
        }
        // The frame lands in one reused buffer, so the pointer handed out holds until the next
        // call. RunSheet uploads it to the texture before it asks for another.
        if (!NextFrame(&latest, &latest16, error)) {
            if (error->empty())
                *error = options.path + " delivered fewer frames than before";
            return false;
        }
        if (keep && deep)
            kept16.push_back(latest16);
        else if (keep)
            kept.push_back(latest);
        *frame = &latest;
        if (frame16)
            *frame16 = &latest16;
        return true;
    }
    void Close() { source->Close(); }
    bool Played() const { return played; }
    const FrameSource& Source() const { return *source; }
    // The first frame; from a source of 16 bits per channel its size only (First16 holds its levels).
    const Image& First() const { return first; }
    const Image16& First16() const { return first16; }

private:
    bool NextFrame(Image* frame, Image16* frame16, std::string* error) {
        if (!deep)
            return source->Next(frame, error);
        // At 16 bits the levels go into frame16, and the 8-bit image receives just the size. That
        // lets RunSheet read width and height from First() at either depth.
        if (!source->Next16(frame16, error))
            return false;
        frame->width = frame16->width;
        frame->height = frame16->height;
        return true;
    }

    const FfmpegTools* tools = nullptr;
    SourceOptions options;
    bool played = false;
    bool deep = false;
    bool keep = false;
    std::unique_ptr<FrameSource> source = std::make_unique<FrameSource>();
    Image first;
    Image latest;
    std::vector<Image> kept;
    Image16 first16;
    Image16 latest16;
    std::vector<Image16> kept16;
};

// The frames of one sheet run that are read back, ascending, with the moment of the clip each one shows.
struct SheetMoments {
    // Must not be empty, as RunLength looks at the last element, and must be strictly ascending,
    // as the render loop walks it with one index in step with the frames.
    std::vector<int64_t> frames;
    std::vector<std::string> labels;   // empty when a held frame is shown

    // Frames are counted from 0 and the run stops with the last moment: moments at 0, 30 and 45
    // need 46 frames.
    int64_t RunLength() const { return frames.back() + 1; }
};

}  // namespace

int RunSheet(const RenderRequest& request) {
    std::string error;
    int placed = kExitOk;
    if (!CheckOutputPlace(request.output, &placed, &error))
        return Fail(placed, error);
    // Checked before the plugin and the input are opened, as are the two tests below, since a
    // sheet can take many runs before it writes anything.
    if (!IsPngStill(request.output))
        return Fail(kExitUsage, "a sheet is written as one PNG file, got " + request.output);
    bool existed = false;
    int status = kExitOk;
    if (!CheckOutputFree(request.output, 1, {request.input}, request.overwrite, &existed, &status, &error))
        return Fail(status, error);
    {
        // A trial opening with a 1x1 picture, so that an output that cannot be opened is reported
        // now rather than after the runs. The block ends the probe at once; the sheet itself is
        // written by WritePng or WritePng16 at the end.
        FrameSink probe;
        if (!probe.Open(nullptr, request.output, OutputFormat{}, 1, 1, "1", &error))
            return Fail(kExitFailed, error);
    }
    PluginSession session;
    if (!session.Open(request.modulePath, &error))
        return Fail(kExitFailed, error);
    std::vector<ParameterSetting> settings;
    Sweep sweep;
    if (!ResolveSettings(&session, request, &settings, &sweep, &error))
        return Fail(kExitUsage, error);
    const bool swept = !request.sweep.empty();
    const bool played = !request.times.empty();

    FfmpegTools tools;
    const bool needsFfmpeg = !IsPngStill(request.input);
    if (needsFfmpeg && !tools.Find(&error))
        return Fail(kExitFailed, error);
    // Ctrl-C or a kill ends the loop between frames, so the temporary output is removed rather than left behind.
    CatchStopSignals();
    // Held: the frame at --start, shown for every warm-up frame. Played: the clip from --start, opened for the
    // last moment with a second to spare (the frames it really has are checked below).
    SourceOptions options = SourceFor(request);
    // Replaces what SourceFor copied, because --frames means warm-up frames here and must not
    // limit the input. A held sheet needs a single frame from the source.
    options.frames = played ? -1 : 1;
    options.duration = played ? request.times.back() + 1.0 : -1.0;
    SheetFrames frames;
    if (!frames.Open(needsFfmpeg ? &tools : nullptr, options, played, &error))
        return StopSignal() ? Stopped(nullptr, 0, 0, request.output, existed) : Fail(kExitFailed, error);
    const int width = frames.First().width;
    const int height = frames.First().height;
    const double fps = request.fps.empty() ? frames.Source().Fps() : std::atof(request.fps.c_str());

    SheetMoments moments;
    if (played) {
        for (const double t : request.times) {
            // Moments are snapped to the nearest frame, and the label tells that frame's time, not
            // the one typed: 0.54 at 30 fps is 16.2, so frame 16 is shown and labelled "0.53 s".
            // The start is added, so labels count from the beginning of the input.
            const int64_t frame = std::llround(t * fps);
            // Two moments on one frame, such as 0.5 and 0.51 at 30 fps, would both be frame 15.
            // The render loop moves on by one moment per frame, so it would never meet the second
            // one, and its cell would stay empty.
            if (!moments.frames.empty() && frame == moments.frames.back())
                return Fail(kExitUsage, "--times " + SecondsText(t) + " s falls on the frame of the moment before it"
                                        " at " + RateText(fps) + " fps");
            moments.frames.push_back(frame);
            moments.labels.push_back(SecondsText(request.start + static_cast<double>(frame) / fps) + " s");
        }
        const int64_t available = frames.Source().FrameCount();
        if (moments.RunLength() > available)
            return Fail(kExitFailed, request.input + " ends " + SecondsText(static_cast<double>(available) / fps) +
                                         " s after the start, before the moment " +
                                         SecondsText(request.times.back()) + " s");
    } else {
        // Several frames per cell: the plugin smooths its analysis over time and needs a few to settle.
        moments.frames.push_back((request.frames > 0 ? request.frames : 5) - 1);
    }
    // With a held frame and no --frames, the one entry is frame 4: the run is 5 frames long, and
    // only its last one is read back.
    const int64_t runLength = moments.RunLength();
    frames.Plan(runLength);

    // One run per sweep value (or one run of the fixed settings), a cell per moment of each run, row by row.
    const int runs = swept ? static_cast<int>(sweep.values.size()) : 1;
    const int shown = static_cast<int>(moments.frames.size());
    const int cells = runs * shown;
    // A row per run where there are several moments: 3 values and 4 moments make 12 cells in 4
    // columns and 3 rows. A held sweep of 6 values takes the default 4 columns and 2 rows. The
    // limit by cells avoids empty columns when there are fewer cells than that.
    const int columns = std::min(request.columns > 0 ? request.columns : shown > 1 ? shown : 4, cells);
    const int rows = (cells + columns - 1) / columns;
    // Thumbnails are not enlarged beyond the render. The height follows the aspect ratio, 320 wide
    // from 1920x1080 giving 180, and is at least 1 so that a very flat picture still has a row of
    // pixels.
    const int cellWidth = std::min(request.cellWidth, width);
    const int cellHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * cellWidth / width)));
    const int scale = 2;
    const int gap = 12;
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
    // Room for one line of text, or two when presets or settings are listed under the title. The
    // cell positions below start from this height, so it has to agree with where the two lines are
    // drawn.
    const int titleHeight = (kGlyphHeight * scale + 8) * (fixed.empty() ? 1 : 2) + 4;

    Image sheet;
    // A gap goes before, between and after the cells, hence one more than there are columns: 4
    // cells of 320 make 1280 + 5 * 12 = 1340.
    sheet.width = columns * cellWidth + (columns + 1) * gap;
    sheet.height = titleHeight + rows * (cellHeight + labelHeight) + (rows + 1) * gap;
    // The fill writes 32 into each byte, alpha included, so the loop after it makes the dark
    // ground opaque.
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
    // Run outside, moment inside: the labels end up in the order of the cell number run * shown +
    // next, by which the render loop looks them up.
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < shown; ++k) {
            std::string label = swept ? sweep.labels[static_cast<size_t>(run)] : std::string();
            if (played && (shown > 1 || !swept))
                label += (label.empty() ? "" : "  ") + moments.labels[static_cast<size_t>(k)];
            labels.push_back(label);
        }
    }
    const int labelScale = FittingScale(labels, cellWidth);

    // At 16 bits per channel the cells are composited into a sheet of their own, which keeps their levels.
    const bool deep = request.depth == 16;
    Image16 deepCells;
    if (deep) {
        deepCells.width = sheet.width;
        deepCells.height = sheet.height;
        // Starts out fully transparent, which is how DeepSheet later tells the ground and the gaps
        // from the cells.
        deepCells.rgba.assign(sheet.rgba.size(), 0);
    }
    HostCanvas canvas;
    // The first frame is uploaded here for both kinds of sheet. A held one then stays in the
    // texture through the runs, and the loop uploads again only for a played clip.
    if (!canvas.CreateOutput(width, height, request.depth) ||
        !(deep ? canvas.UploadInput16(frames.First16(), request.pad) : canvas.UploadInput(frames.First(), request.pad)))
        return Fail(kExitFailed, "cannot create the host's textures");
    ProgressLine progress(runs * runLength, request.quiet, session.gl.Renderer());
    for (int run = 0; run < runs; ++run) {
        const std::string runLabel = swept ? sweep.labels[static_cast<size_t>(run)] : std::string();
        // A fresh instance per run: nothing one setting left in the plugin's history shows in the next.
        HostInstance instance(session.module);
        if (!instance.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error))
            return Fail(kExitFailed, error);
        size_t next = 0;
        for (int64_t i = 0; i < runLength; ++i) {
            if (StopSignal())
                return Stopped(&progress, run * runLength + i, runs * runLength, request.output, existed);
            const Image* frame = nullptr;
            const Image16* frame16 = nullptr;
            if (!(deep ? frames.Get16(run, i, &frame16, &error) : frames.Get(run, i, &frame, &error))) {
                progress.Interrupt();
                return Fail(kExitFailed, error);
            }
            if (frames.Played() &&
                !(deep ? canvas.UploadInput16(*frame16, request.pad) : canvas.UploadInput(*frame, request.pad)))
                return Fail(kExitFailed, "cannot upload frame " + std::to_string(i) + " to the input texture");
            // Ramps from --set run over each run anew, so cells of the same moment in different
            // runs differ by the sweep value alone.
            const double position = ClipPosition(i, runLength);
            for (const ParameterSetting& setting : settings)
                instance.SetParameter(setting.index, SettingValueAt(setting, position));
            // Sent after the settings, so the swept value wins when a preset or --set names the
            // same parameter.
            if (swept)
                instance.SetParameter(sweep.index, sweep.values[static_cast<size_t>(run)]);
            // The index starts at 0 in each run, so each fresh instance sees the same clock from
            // the same host time.
            SendClock(instance, request, fps, i);
            if (canvas.Render(instance) != FF_SUCCESS) {
                progress.Interrupt();
                return Fail(kExitFailed, "the plugin failed to process frame " + std::to_string(i) +
                                             (swept ? " of " + runLabel : std::string()));
            }
            progress.Update(run * runLength + i + 1);
            // Frames between the moments are rendered for the plugin's history but not read back.
            // The last moment is the last frame of the run, so next goes past the end of the list
            // only when the loop is over.
            if (i != moments.frames[next])
                continue;
            // Cells are numbered row by row. With 3 moments in 3 columns, the third moment of the
            // second run is cell 1 * 3 + 2 = 5, in column 2 of row 1.
            const int cell = run * shown + static_cast<int>(next);
            const int left = gap + (cell % columns) * (cellWidth + gap);
            const int top = titleHeight + gap + (cell / columns) * (cellHeight + labelHeight + gap);
            // Reads the output without premultiplied alpha, unlike RunRender, because the
            // compositing multiplies by alpha itself. The label below goes into the 8-bit sheet at
            // either depth, and DeepSheet brings the two together.
            if (deep)
                CompositeOverBackdrop16(Resize(canvas.ReadOutput16(), cellWidth, cellHeight), request.backdrop,
                                        &deepCells, left, top);
            else
                CompositeOverBackdrop(Resize(canvas.ReadOutput(), cellWidth, cellHeight), request.backdrop, &sheet,
                                      left, top);
            DrawText(&sheet, left, top + cellHeight + 6, labels[static_cast<size_t>(cell)], labelScale, ink);
            ++next;
        }
        instance.Destroy();
    }
    frames.Close();
    canvas.Release();
    // The output was checked at the start, but a file may have appeared during the runs. It is
    // replaced only if the user asked for that.
    const bool replace = request.overwrite == Overwrite::kYes;
    if (!(deep ? WritePng16(request.output, DeepSheet(sheet, deepCells), &error, replace)
               : WritePng(request.output, sheet, &error, replace))) {
        progress.Interrupt();
        return Fail(kExitFailed, error);
    }
    std::string summary = "fxhost: wrote " + request.output + ": " + std::to_string(cells) + " cell" +
                          (cells == 1 ? "" : "s");
    // A sweep label has the form NAME=value, so the part before the equals sign names the
    // parameter: "Amount=0.5" gives " of Amount".
    if (swept)
        summary += " of " + sweep.labels.front().substr(0, sweep.labels.front().find('='));
    progress.Finish(summary + " in " + ClockText(progress.Elapsed()));
    return kExitOk;
}
