/*
 * Runs one render from request to finished output. Cheap refusals come first (output place,
 * format, depth, overwriting), then the plugin and its settings, the encoder, the source, the
 * sound and the sink; the helpers above RunRender fill in the format, the extras and the notes
 * used further on. Each frame then goes from the source through the canvas and the plugin, and
 * those to keep go on into the sink, with the stop signal looked at between the steps. A refusal
 * returns its exit status at once, while remarks about a successful render wait in notes until
 * after the summary.
 */
#include "host/render/render.h"

#include <algorithm>
#include <cmath>

#include "host/media/audio_track.h"
#include "host/media/frame_io.h"
#include "host/media/video_encoder.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/settings.h"
#include "host/render/exit_status.h"
#include "host/render/plugin_session.h"
#include "host/render/progress.h"
#include "host/render/request_playback.h"
#include "host/render/stopped_run.h"
#include "host/system/stop_signal.h"
#include "host/system/test_pause.h"

namespace {

// The parameter's name as the user wrote it in --set (or its saved name, for a preset's), with the ramp.
std::string RampName(const PluginDescription& plugin, const RenderRequest& request, const ParameterSetting& setting) {
    // The texts are parsed again to find the one behind this setting: the index matches whichever
    // spelling of the name was used. The error text is not wanted here, hence the null.
    for (const std::string& text : request.settings) {
        ParameterSetting parsed;
        if (ParseSetting(plugin, text, &parsed, nullptr) && parsed.index == setting.index)
            return text;
    }
    return plugin.parameters[setting.index].name + "=" + ShortestFloat(setting.from) + ".." + ShortestFloat(setting.to);
}

// "out.png" as the sequence that keeps every frame: "out_%04d.png".
std::string SequenceName(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string stem = path.substr(0, dot);
    std::string pattern;
    // The result is a printf-style pattern, so a percent sign in the name has to be doubled:
    // 50%.png becomes 50%%_%04d.png.
    for (char c : stem)
        pattern += c == '%' ? std::string("%%") : std::string(1, c);
    return pattern + "_%04d" + path.substr(dot);
}

// --encoder: the encoder, checked before the first frame against what ffmpeg has and what the container holds; a
// format without alpha then gets the frames flattened. kExitOk, or the status of the refusal (said).
int ChooseEncoder(const FfmpegTools& tools, const RenderRequest& request, OutputFormat* format, VideoExtras* extras) {
    std::string error;
    std::vector<VideoEncoder> encoders;
    VideoEncoder chosen;
    // Has to come before any use of tools: for a PNG still into a picture the caller has not
    // looked for ffmpeg.
    if (format->kind != OutputKind::kVideo)
        return Fail(kExitUsage, "--encoder is for video outputs (.mp4, .mov, .webm), not " + request.output);
    if (!ListVideoEncoders(tools, &encoders, &error))
        return Fail(kExitFailed, error);
    if (!ChooseVideoEncoder(tools, encoders, format->video, request.encoder, &chosen, &error))
        return Fail(kExitUsage, error);
    extras->encoder = chosen.name;
    extras->encoderCodec = chosen.codec;
    extras->encoderVariant = chosen.variant;
    // Can only take alpha away: a format that holds none stays without it, whatever the encoder
    // could keep.
    format->alpha = format->alpha && EncoderKeepsAlpha(tools, chosen);
    return kExitOk;
}

// The clip's sound goes into a video output, cut to the frames rendered; a picture cannot hold it, and says so.
bool PlanAudio(const FfmpegTools& tools, const RenderRequest& request, const OutputFormat& format,
               const FrameSource& source, AudioTrack* audio, VideoExtras* extras, std::vector<std::string>* notes,
               std::string* error) {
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
    // extras gets only a pointer, so the caller's AudioTrack has to live as long as extras is
    // used.
    audio->path = request.input;
    audio->start = request.start;
    // The length comes from the source's frame count, not from the sound track: 250 frames at 25
    // fps take 10 seconds of sound.
    audio->duration = static_cast<double>(source.FrameCount()) / source.Fps();
    audio->encoder = AudioEncoderFor(format.video, audio->codec);
    extras->audio = audio;
    return true;
}

// What the output will be other than asked, known before the first frame: said after the summary.
void NoteDeviations(const PluginDescription& plugin, const RenderRequest& request,
                    const std::vector<ParameterSetting>& settings, const OutputFormat& format,
                    const VideoExtras& extras, int64_t total, int width, int height, std::vector<std::string>* notes) {
    for (const ParameterSetting& setting : settings) {
        if (total == 1 && setting.from != setting.to)
            notes->push_back(RampName(plugin, request, setting) + " over a single frame: the frame shows its end, " +
                             ShortestFloat(setting.to));
    }
    if (format.kind == OutputKind::kPng && total > 1)
        notes->push_back(std::to_string(total) + " frames into one picture: " + request.output + " holds the last (" +
                         SequenceName(request.output) + " would keep every frame)");
    // Sizes round up to the codec's step: at step 2 a width of 1919 gives (1919 + 1) / 2 * 2 =
    // 1920, at step 4 a width of 1918 gives (1918 + 3) / 4 * 4 = 1920. Step 1 changes nothing, so
    // pictures never get this note. The encoder has to be chosen before, as SizeStep is given
    // extras.
    const int step = format.kind == OutputKind::kVideo ? SizeStep(format.video, extras) : 1;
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

}  // namespace

int RunRender(const RenderRequest& request) {
    std::string error;
    int placed = kExitOk;
    if (!CheckOutputPlace(request.output, &placed, &error))
        return Fail(placed, error);
    OutputFormat format;
    if (!ParseOutput(request.output, request.codec, &format, &error))
        return Fail(kExitUsage, error);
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
    // Whether any of the output was there before this run; EndStopped is handed it when a stop
    // cuts the render short.
    bool existed = false;
    int status = kExitOk;
    if (format.kind != OutputKind::kPngSequence &&
        !CheckOutputFree(request.output, 1, inputs, request.overwrite, &existed, &status, &error))
        return Fail(status, error);
    // Declared ahead of the instance and the canvas: locals are destroyed in reverse, so on an
    // early return those two go while the module and the GL context are still alive.
    PluginSession session;
    if (!session.Open(request.modulePath, &error))
        return Fail(kExitFailed, error);
    std::vector<ParameterSetting> settings;
    Sweep unused;
    if (!ResolveSettings(&session, request, &settings, &unused, &error))
        return Fail(kExitUsage, error);

    FfmpegTools tools;
    // A PNG still into a PNG or a PNG sequence needs no ffmpeg, so it also runs where none is
    // installed; the source and the sink then get a null in place of the tools.
    const bool needsFfmpeg = !IsPngStill(request.input) || format.kind == OutputKind::kVideo;
    if (needsFfmpeg && !tools.Find(&error))
        return Fail(kExitFailed, error);
    VideoExtras extras;
    if (!request.encoder.empty()) {
        // Changes format.alpha and extras, so it has to run before the sink and NoteDeviations are
        // given them. A refusal has been said already; only its status is passed on.
        const int refused = ChooseEncoder(tools, request, &format, &extras);
        if (refused != kExitOk)
            return refused;
    }
    // Ctrl-C or a kill ends the loop between frames, so the temporary output is removed rather than left behind.
    CatchStopSignals();
    FrameSource source;
    // A stop can surface as a failed call, so here and in the loop the signal is asked about
    // before the error is reported. There is no progress line yet, hence the null.
    if (!source.Open(needsFfmpeg ? &tools : nullptr, SourceFor(request), &error))
        return StopSignal() ? EndStopped(nullptr, 0, 0, request.output, existed) : Fail(kExitFailed, error);
    const int width = source.Width();
    const int height = source.Height();
    // The overwrite check left out above for a sequence, now that its frame count is known: 240
    // frames mean 240 names to look up, before the sink is opened.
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
    if (needsFfmpeg && !source.IsStill() && !IsSequencePattern(request.input) && !request.noAudio) {
        if (!PlanAudio(tools, request, format, source, &audio, &extras, &notes, &error))
            return Fail(kExitFailed, error);
    }
    FrameSink sink;
    if (!sink.Open(needsFfmpeg ? &tools : nullptr, request.output, format, width, height, source.Rate(), &error,
                   extras))
        return Fail(kExitFailed, error);
    sink.SetInputs(inputs);

    HostInstance instance(session.module);
    if (!instance.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error))
        return Fail(kExitFailed, error);
    HostCanvas canvas;
    if (!canvas.CreateOutput(width, height, request.depth))
        return Fail(kExitFailed, "cannot create the host's output framebuffer");

    NoteDeviations(session.description, request, settings, format, extras, total, width, height, &notes);
    // The clock behind Elapsed starts here, so loading the plugin and opening the source are not
    // counted in the summary's time.
    ProgressLine progress(total, request.quiet, session.gl.Renderer());
    // At 16 bits per channel the frames travel as Image16 into an RGBA16F input, a float host's.
    const bool deep = request.depth == 16;
    Image frame;
    Image16 frame16;
    for (int64_t i = 0; i < total; ++i) {
        if (StopSignal())
            return EndStopped(&progress, i, total, request.output, existed);
        if (!(deep ? source.Next16(&frame16, &error) : source.Next(&frame, &error))) {
            if (StopSignal())
                return EndStopped(&progress, i, total, request.output, existed);
            progress.Interrupt();
            return Fail(kExitFailed, error);
        }
        if (!(deep ? canvas.UploadInput16(frame16, request.pad) : canvas.UploadInput(frame, request.pad)))
            return Fail(kExitFailed, "cannot upload frame " + std::to_string(i) + " to the input texture");
        // Values are set anew for each frame, since a ramp moves with the position. Going through
        // the list in order lets a later --set replace a preset's value for the same parameter.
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
        // Reading back and writing sit in one lambda so that keep decides on both: for a single
        // PNG from 100 frames only i = 99 is read back.
        const auto write = [&] {
            return deep ? sink.Write16(canvas.ReadOutputPremultipliedFloat(), &error)
                        : sink.Write(canvas.ReadOutputPremultiplied(), &error);
        };
        // A stop that came during the render skips the write, and frame i is not counted as done.
        if (StopSignal())
            return EndStopped(&progress, i, total, request.output, existed);
        if (keep && !write()) {
            if (StopSignal())
                return EndStopped(&progress, i, total, request.output, existed);
            progress.Interrupt();
            return Fail(kExitFailed, error);
        }
        progress.Update(i + 1);
    }
    // The last frame is in the sink, so the source, the canvas and the instance are let go before
    // the output is finished. The summary still reads Fps from the closed source, so Close has to
    // leave it in place.
    source.Close();
    canvas.Release();
    instance.Destroy();
    TestPause("finish");
    // Without -y an output that appeared during the render is kept; so is the render, under the name said.
    if (!sink.Finish(&error, request.overwrite == Overwrite::kYes)) {
        if (StopSignal())
            return EndStopped(&progress, total, total, request.output, existed);
        progress.Interrupt();
        return Fail(kExitFailed, error);
    }
    notes.insert(notes.end(), sink.Notes().begin(), sink.Notes().end());
    const double seconds = progress.Elapsed();
    // Two rates are said: the clip's own, and the render's to one decimal. 100 frames in 7 s are
    // 14.2857 fps, times ten 142.857, rounded 143, shown as 14.3. The floor of 1e-3 s keeps the
    // division away from zero.
    progress.Finish("fxhost: wrote " + request.output + ": " + std::to_string(total) + " frame" +
                    (total == 1 ? "" : "s") + " " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                    RateText(source.Fps()) + " fps in " + ClockText(seconds) + " (" +
                    RateText(std::round(static_cast<double>(total) / std::max(seconds, 1e-3) * 10.0) / 10.0) +
                    " fps)" + (extras.audio ? "; " + audio.Description(format.video) : std::string()));
    if (sink.Flattened())
        notes.push_back(request.output + " holds no alpha" +
                        (extras.encoder.empty() ? std::string()
                                                : " from " + (extras.encoderVariant.empty() ? extras.encoder
                                                                                            : extras.encoderVariant)) +
                        ": the transparent parts were laid over black (" +
                        (extras.encoderCodec == "hap" ? "--encoder hap_alpha keeps alpha"
                                                      : ".mov, .webm and PNG keep alpha") +
                        ")");
    // Fail serves only to print here: its result is dropped and the run still ends with kExitOk.
    // Quiet drops these notes, not the errors above.
    for (const std::string& note : notes)
        if (!request.quiet)
            Fail(0, note);
    return kExitOk;
}
