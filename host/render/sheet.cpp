#include "host/render/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/media/bitmap_font.h"
#include "host/media/frame_io.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/settings.h"
#include "host/render/exit_status.h"
#include "host/render/plugin_session.h"
#include "host/render/progress.h"
#include "host/render/request_playback.h"
#include "host/render/sheet_frames.h"
#include "host/render/stopped_run.h"
#include "host/system/stop_signal.h"

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Transparency shows as the usual grey checkerboard behind each thumbnail, or as one colour (backdrop 0xRRGGBB)
// where small grey things, such as debris pieces, would vanish into the checks.
void CompositeOverBackdrop(const Image& thumbnail, long backdrop, Image* sheet, int left, int top) {
    for (int y = 0; y < thumbnail.height; ++y) {
        for (int x = 0; x < thumbnail.width; ++x) {
            const uint8_t* p = thumbnail.Pixel(x, y);
            const unsigned check = ((x / 8) + (y / 8)) % 2 ? 102 : 153;
            uint8_t* d = sheet->Pixel(left + x, top + y);
            for (int c = 0; c < 3; ++c) {
                const unsigned under = backdrop < 0 ? check : static_cast<unsigned>(backdrop >> (16 - 8 * c)) & 255u;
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
                d[c] = static_cast<uint16_t>((uint64_t{p[c]} * p[3] + under * (65535u - p[3]) + 32767u) / 65535u);
            }
            d[3] = 65535;
        }
    }
}

// The sheet at 16 bits per channel: its cells as composited at 16 bits, the rest (ground, title, labels) widened.
Image16 DeepSheet(const Image& sheet, const Image16& cells) {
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
        if (TextWidth(text, 2) > width)
            return 1;
    }
    return 2;
}

// "frame_%04d.png" alone says nothing; a sequence is named with its folder.
std::string ClipName(const std::string& path) {
    const std::string base = BaseName(path);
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
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

// The frames of one sheet run that are read back, ascending, with the moment of the clip each one shows.
struct SheetMoments {
    std::vector<int64_t> frames;
    std::vector<std::string> labels;   // empty when a held frame is shown

    int64_t RunLength() const { return frames.back() + 1; }
};

}  // namespace

int RunSheet(const RenderRequest& request) {
    std::string error;
    int placed = kExitOk;
    if (!CheckOutputPlace(request.output, &placed, &error))
        return Fail(placed, error);
    if (!IsPngStill(request.output))
        return Fail(kExitUsage, "a sheet is written as one PNG file, got " + request.output);
    bool existed = false;
    int status = kExitOk;
    if (!CheckOutputFree(request.output, 1, {request.input}, request.overwrite, &existed, &status, &error))
        return Fail(status, error);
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
    options.frames = played ? -1 : 1;
    options.duration = played ? request.times.back() + 1.0 : -1.0;
    SheetFrames frames;
    if (!frames.Open(needsFfmpeg ? &tools : nullptr, options, played, &error))
        return StopSignal() ? EndStopped(nullptr, 0, 0, request.output, existed) : Fail(kExitFailed, error);
    const int width = frames.First().width;
    const int height = frames.First().height;
    const double fps = request.fps.empty() ? frames.Source().Fps() : std::atof(request.fps.c_str());

    SheetMoments moments;
    if (played) {
        for (const double t : request.times) {
            const int64_t frame = std::llround(t * fps);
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
    const int64_t runLength = moments.RunLength();
    frames.Plan(runLength);

    // One run per sweep value (or one run of the fixed settings), a cell per moment of each run, row by row.
    const int runs = swept ? static_cast<int>(sweep.values.size()) : 1;
    const int shown = static_cast<int>(moments.frames.size());
    const int cells = runs * shown;
    const int columns = std::min(request.columns > 0 ? request.columns : shown > 1 ? shown : 4, cells);
    const int rows = (cells + columns - 1) / columns;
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
    const int titleHeight = (kGlyphHeight * scale + 8) * (fixed.empty() ? 1 : 2) + 4;

    Image sheet;
    sheet.width = columns * cellWidth + (columns + 1) * gap;
    sheet.height = titleHeight + rows * (cellHeight + labelHeight) + (rows + 1) * gap;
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
        deepCells.rgba.assign(sheet.rgba.size(), 0);
    }
    HostCanvas canvas;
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
                return EndStopped(&progress, run * runLength + i, runs * runLength, request.output, existed);
            const Image* frame = nullptr;
            const Image16* frame16 = nullptr;
            if (!(deep ? frames.Get16(run, i, &frame16, &error) : frames.Get(run, i, &frame, &error))) {
                progress.Interrupt();
                return Fail(kExitFailed, error);
            }
            if (frames.Played() &&
                !(deep ? canvas.UploadInput16(*frame16, request.pad) : canvas.UploadInput(*frame, request.pad)))
                return Fail(kExitFailed, "cannot upload frame " + std::to_string(i) + " to the input texture");
            const double position = ClipPosition(i, runLength);
            for (const ParameterSetting& setting : settings)
                instance.SetParameter(setting.index, SettingValueAt(setting, position));
            if (swept)
                instance.SetParameter(sweep.index, sweep.values[static_cast<size_t>(run)]);
            SendClock(instance, request, fps, i);
            if (canvas.Render(instance) != FF_SUCCESS) {
                progress.Interrupt();
                return Fail(kExitFailed, "the plugin failed to process frame " + std::to_string(i) +
                                             (swept ? " of " + runLabel : std::string()));
            }
            progress.Update(run * runLength + i + 1);
            if (i != moments.frames[next])
                continue;
            const int cell = run * shown + static_cast<int>(next);
            const int left = gap + (cell % columns) * (cellWidth + gap);
            const int top = titleHeight + gap + (cell / columns) * (cellHeight + labelHeight + gap);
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
    const bool replace = request.overwrite == Overwrite::kYes;
    if (!(deep ? WritePng16(request.output, DeepSheet(sheet, deepCells), &error, replace)
               : WritePng(request.output, sheet, &error, replace))) {
        progress.Interrupt();
        return Fail(kExitFailed, error);
    }
    std::string summary = "fxhost: wrote " + request.output + ": " + std::to_string(cells) + " cell" +
                          (cells == 1 ? "" : "s");
    if (swept)
        summary += " of " + sweep.labels.front().substr(0, sweep.labels.front().find('='));
    progress.Finish(summary + " in " + ClockText(progress.Elapsed()));
    return kExitOk;
}
