/*
 * Brings pictures in and out one frame at a time. FrameSource opens a PNG still, a numbered
 * sequence or a clip, settles its size, rate and frame count, and then delivers exactly that many
 * frames or an error. ParseOutput and CheckOutputDepth settle the output format, which FrameSink
 * takes in Open. Its writes either keep the latest picture, add a temporary file to the written
 * list or feed the video writer, and Finish puts the result under its final name. A failed write
 * of a sequence frame or a failed Finish goes through Abort, which removes the temporaries still
 * on that list.
 */
#include "host/media/frame_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/system/files.h"

namespace {

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot in a folder's name is not an extension: in "out.d/clip" the dot at 3 lies before the
    // slash at 5, so the result is empty.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool ParseRateText(const std::string& text, double* fps) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number, so "30000/1001" is refused at its slash. Writing the test
    // as !(value > 0.0) also turns away NaN, which fails every comparison.
    if (end == text.c_str() || *end != '\0' || !(value > 0.0) || !std::isfinite(value))
        return false;
    *fps = value;
    return true;
}

// Creates and removes a temporary beside target: the cheapest complete test that a later write will be allowed.
bool CheckWritable(const std::string& target, std::string* error) {
    std::string probe;
    if (!CreateTemporaryBeside(target, &probe, error))
        return false;
    RemoveFile(probe);
    return true;
}

// ffmpeg starts a sequence at the first of these numbers that exists, and reads on while the frames follow.
constexpr int64_t kFirstNumbers = 5;

// Every file an input names: itself, or the frames of a sequence from its first to the first gap. *unknown is
// set when one of them is there but cannot be identified.
void IdentifyInput(const std::string& input, std::map<FileId, std::string>* files, bool* unknown) {
    // Returns whether the file is there, even if it could not be identified, so that one such
    // frame does not end the walk through a sequence. When two inputs name the same file, emplace
    // keeps the first.
    const auto add = [&](const std::string& name) {
        FileId id;
        const FileLookup found = IdentifyFile(name, &id);
        if (found == FileLookup::kFound)
            files->emplace(id, input);
        *unknown = *unknown || found == FileLookup::kUnknown;
        return found != FileLookup::kMissing;
    };
    if (!IsSequencePattern(input)) {
        add(input);
        return;
    }
    int64_t number = 0;
    // Tries 0 to 4 and stops at the first number present; if none is, the sequence adds nothing.
    while (number < kFirstNumbers && !add(SequenceFrameName(input, number)))
        ++number;
    if (number == kFirstNumbers)
        return;
    // Goes on from the number found. With frames 1, 2, 3 and 5 on disk, 0 is missing, 1 to 3 are
    // added and the gap at 4 ends the walk, so 5 is not included.
    while (add(SequenceFrameName(input, ++number))) {
    }
}

}  // namespace

// Adds to what files already holds and can only raise *unknown, so the caller has to set it to
// false first.
void IdentifyInputs(const std::vector<std::string>& inputs, std::map<FileId, std::string>* files, bool* unknown) {
    for (const std::string& input : inputs)
        IdentifyInput(input, files, unknown);
}

bool IsPngStill(const std::string& path) { return LowerExtension(path) == "png" && !IsSequencePattern(path); }

// Leaves the source in one of two states: a still, held in picture or picture16 according to the
// depth, or an open reader. Next, Next16 and Rewind choose their path by still alone.
bool FrameSource::Open(const FfmpegTools* tools, const SourceOptions& options, std::string* error) {
    // A clip given a rate is converted to it; anything else (a sequence, a still, a retimed clip) is played at it.
    const bool sequence = IsSequencePattern(options.path);
    // A retime takes precedence over a rate when both are given.
    const std::string& rateText = options.retime.empty() ? options.rate : options.retime;
    double rateOverride = 0.0;
    if (!rateText.empty() && !ParseRateText(rateText, &rateOverride)) {
        *error = (options.retime.empty() ? "--fps" : "--retime") + std::string(" wants a positive number, got ") +
                 rateText;
        return false;
    }
    delivered = 0;
    bitsPerChannel = options.bitsPerChannel;
    // A sequence is skipped here because its pattern is not the name of a file that could be
    // opened.
    if (!IsSequencePattern(options.path)) {
        // A plain open tells "missing" and "not allowed" apart in words a user knows.
        FILE* file = OpenFile(options.path, "rb");
        if (!file) {
            *error = "cannot read " + options.path + ": " + std::strerror(errno);
            return false;
        }
        std::fclose(file);
    }
    if (IsPngStill(options.path) && bitsPerChannel == 16) {
        Image16 original;
        if (!ReadPng16(options.path, &original, error))
            return false;
        still = true;
        // Each side falls back to the picture's own separately, so giving just a width keeps the
        // original height.
        width = options.width > 0 ? options.width : original.width;
        height = options.height > 0 ? options.height : original.height;
        picture16 = Resize(original, width, height);
    } else if (IsPngStill(options.path)) {
        Image original;
        if (!ReadPng(options.path, &original, error))
            return false;
        still = true;
        width = options.width > 0 ? options.width : original.width;
        height = options.height > 0 ? options.height : original.height;
        picture = Resize(original, width, height);
    } else {
        ClipRequest request;
        request.path = options.path;
        request.start = options.start;
        request.duration = options.duration;
        request.rate = rateText;
        if (!sequence && options.retime.empty())
            request.convertRate = options.rate;
        // Counting stops at the frames wanted: a sheet needs one frame, not a decode of the whole clip.
        request.frames = options.frames;
        ClipInfo info;
        // The count comes before the reader is opened because frameCount is what Next later holds
        // the decoder to.
        if (!ProbeClip(*tools, request, &info, error) || !CountFrames(*tools, request, &frameCount, error))
            return false;
        if (frameCount <= 0) {
            *error = "no frames in " + options.path + (options.start > 0 ? " from the given --start" : "");
            return false;
        }
        width = options.width > 0 ? options.width : info.width;
        height = options.height > 0 ? options.height : info.height;
        request.width = width;
        request.height = height;
        request.bitsPerChannel = bitsPerChannel;
        rate = info.rate;
        fps = info.fps;
        if (!reader.Open(*tools, request, info, error))
            return false;
        // Kept for Rewind, which starts the same decode again. The tools are held by pointer and
        // so must outlive this source.
        clipTools = tools;
        clipRequest = request;
        clipInfo = info;
        // A lone frame is a picture (a JPEG, a single-frame GIF), unless only one was asked for.
        still = frameCount == 1 && options.frames != 1;
        if (still) {
            // Decoded once, then shown like a PNG still.
            if (!(bitsPerChannel == 16 ? reader.Read16(&picture16, error) : reader.Read(&picture, error))) {
                if (error->empty())
                    *error = "cannot decode " + options.path;
                return false;
            }
            reader.Close();
        }
    }
    // A still has no rate of its own, so it gets 60 unless the user named one.
    if (still) {
        rate = "60";
        fps = 60.0;
    }
    // Has to come before the count below, which multiplies by fps: a still shown for 2.5 seconds
    // has 150 frames at 60 but 60 frames at 24.
    if (rateOverride > 0.0) {
        rate = rateText;
        fps = rateOverride;
    }
    // For a still, a frame count wins over a duration, and with neither it is one frame. The floor
    // of 1 matters for very short durations: 0.001 seconds at 60 rounds to 0.
    if (still)
        frameCount = options.frames > 0 ? options.frames
                     : options.duration > 0.0
                         ? std::max<int64_t>(1, static_cast<int64_t>(std::llround(options.duration * fps)))
                         : 1;
    else if (options.frames > 0)
        frameCount = std::min(frameCount, options.frames);
    return true;
}

// False has two meanings, told apart by error: empty means all frames were delivered, a text means
// the decoding failed.
bool FrameSource::Next(Image* frame, std::string* error) {
    error->clear();
    if (delivered >= frameCount)
        return false;
    if (still) {
        *frame = picture;
    } else if (!reader.Read(frame, error)) {
        // A reader that ends without a message has still fallen short of frameCount, so the
        // shortfall itself becomes the error.
        if (error->empty())
            *error = "the decoder delivered " + std::to_string(delivered) + " of " + std::to_string(frameCount) +
                     " frames";
        return false;
    }
    ++delivered;
    return true;
}

// For a source opened at 16 bits per channel; a still fills picture16 only at that depth.
bool FrameSource::Next16(Image16* frame, std::string* error) {
    error->clear();
    if (delivered >= frameCount)
        return false;
    if (still) {
        *frame = picture16;
    } else if (!reader.Read16(frame, error)) {
        if (error->empty())
            *error = "the decoder delivered " + std::to_string(delivered) + " of " + std::to_string(frameCount) +
                     " frames";
        return false;
    }
    ++delivered;
    return true;
}

// Makes Next start again at the first frame. A still needs just the counter reset, since its
// picture stays in memory.
bool FrameSource::Rewind(std::string* error) {
    delivered = 0;
    if (still)
        return true;
    // A new decode from the start: the count and the probe of the first open still hold.
    reader.Close();
    return reader.Open(*clipTools, clipRequest, clipInfo, error);
}

void FrameSource::Close() { reader.Close(); }

// *format is written only when everything fits, so a failed call leaves the caller's value as it
// was.
bool ParseOutput(const std::string& path, const std::string& codec, OutputFormat* format, std::string* error) {
    const std::string extension = LowerExtension(path);
    OutputFormat result;
    std::string codecs;
    if (extension == "png") {
        result.kind = IsSequencePattern(path) ? OutputKind::kPngSequence : OutputKind::kPng;
        codecs = "png";
        // A percent sign that does not form a valid frame field is refused here; otherwise it
        // would become part of the name of a single picture.
        if (path.find('%') != std::string::npos && !IsSequencePattern(path)) {
            *error = "an output sequence needs one frame-number field such as %04d, got " + path;
            return false;
        }
    } else if (extension == "mp4") {
        result.kind = OutputKind::kVideo;
        result.video = VideoFormat::kMp4H264;
        // Without alpha, FrameSink::Write flattens the frames to opaque ones.
        result.alpha = false;
        codecs = "h264";
    } else if (extension == "mov") {
        result.kind = OutputKind::kVideo;
        // Any codec but prores selects QuickTime RLE for now; one that is neither is refused by
        // the check below.
        result.video = codec == "prores" ? VideoFormat::kMovProRes : VideoFormat::kMovQtrle;
        codecs = "qtrle prores";
    } else if (extension == "webm") {
        result.kind = OutputKind::kVideo;
        result.video = VideoFormat::kWebmVp9;
        codecs = "vp9";
    } else {
        *error = "cannot tell the output format of " + path + " (use .mp4, .mov, .webm, .png or a %04d.png sequence)";
        return false;
    }
    // The spaces around both sides make it a match of whole words: "pro" is not found in " qtrle
    // prores ".
    if (!codec.empty() && (" " + codecs + " ").find(" " + codec + " ") == std::string::npos) {
        *error = "codec " + codec + " does not fit ." + extension + " (choose: " + codecs + ")";
        return false;
    }
    *format = result;
    return true;
}

// ParseOutput does not set bitsPerChannel, so the caller has to put the wanted depth into format
// before this call.
bool CheckOutputDepth(const OutputFormat& format, std::string* error) {
    if (format.bitsPerChannel <= 8)
        return true;
    const char* eightBit = nullptr;
    if (format.kind == OutputKind::kVideo && format.video == VideoFormat::kMp4H264)
        eightBit = "H.264 (.mp4)";
    else if (format.kind == OutputKind::kVideo && format.video == VideoFormat::kMovQtrle)
        eightBit = "QuickTime RLE (.mov)";
    else if (format.kind == OutputKind::kVideo && format.video == VideoFormat::kWebmVp9)
        eightBit = "VP9 (.webm)";
    // Still null for a PNG, a PNG sequence and ProRes, which can hold the 16 bits.
    if (!eightBit)
        return true;
    *error = std::string("--depth 16 needs an output that holds more than 8 bits per channel: a .png file, a "
                         "%04d.png sequence or ProRes 4444 (.mov with --codec prores); ") +
             eightBit + " holds 8";
    return false;
}

// Clears what an earlier run left, then finds out before any rendering whether the target can be
// written. For pictures this is a probe only; for a video the writer is opened at once.
bool FrameSink::Open(const FfmpegTools* tools, const std::string& target, const OutputFormat& outputFormat, int w,
                     int h, const std::string& rate, std::string* error, const VideoExtras& extras) {
    format = outputFormat;
    path = target;
    width = w;
    height = h;
    written.clear();
    flattened = false;
    notes.clear();
    switch (format.kind) {
    case OutputKind::kPng:
        open = CheckWritable(path, error);
        break;
    case OutputKind::kPngSequence:
        // One tag goes into the names of all this run's temporaries, which lets a later message
        // name them with a single pattern.
        tag = RandomTag();
        open = CheckWritable(SequenceFrameName(path, 1), error);
        break;
    case OutputKind::kVideo:
        open = writer.Open(*tools, path, format.video, width, height, rate, extras, error, format.bitsPerChannel);
        break;
    }
    return open;
}

// Writes one frame to a temporary beside its target and records the pair for FinishSequence to
// rename. The number follows from the list's length, so the first frame is 1. Any failure gives up
// the whole sequence, including the frames already written.
template <class Picture>
bool FrameSink::WriteSequenceFrame(const Picture& frame,
                                   bool (*writeInPlace)(const std::string&, const Picture&, std::string*),
                                   std::string* error) {
    const std::string target = SequenceFrameName(path, static_cast<int64_t>(written.size()) + 1);
    std::string name;
    if (!CreateTemporaryBeside(target, &name, error, tag) || !writeInPlace(name, frame, error)) {
        *error = ShownAs(*error, name, target);
        // This temporary is not on the written list yet, so Abort would miss it. The name is empty
        // when it could not be created at all.
        if (!name.empty())
            RemoveFile(name);
        Abort();
        return false;
    }
    written.push_back({name, target});
    return true;
}

// Takes 8-bit RGBA rows from the bottom up, with colour premultiplied by alpha, as the size given
// to Open demands.
bool FrameSink::Write(const std::vector<uint8_t>& premultiplied, std::string* error) {
    Image frame;
    if (format.alpha) {
        frame = FromPremultipliedBottomUp(width, height, premultiplied);
    } else {
        // Premultiplied colour is the picture over black, which is what a format without alpha should show.
        frame.width = width;
        frame.height = height;
        frame.rgba.resize(premultiplied.size());
        const size_t row = static_cast<size_t>(width) * 4;
        // Turns the picture over: at a height of 1080, row 0 is copied from row 1079 of the input.
        for (int y = 0; y < height; ++y)
            std::copy_n(&premultiplied[static_cast<size_t>(height - 1 - y) * row], row, &frame.rgba[y * row]);
        for (size_t i = 3; i < frame.rgba.size(); i += 4) {
            // Remembers over all frames whether any pixel was not opaque, since setting alpha to
            // 255 loses that information.
            flattened = flattened || frame.rgba[i] != 255;
            frame.rgba[i] = 255;
        }
    }
    switch (format.kind) {
    case OutputKind::kPng:
        // Nothing is written yet: a later frame replaces this one, so a single PNG shows the last
        // frame.
        last = std::move(frame);
        return true;
    case OutputKind::kPngSequence:
        return WriteSequenceFrame(frame, WritePngInPlace, error);
    case OutputKind::kVideo:
        return writer.Write(frame.rgba, error);
    }
    return false;
}

bool FrameSink::Write16(const std::vector<float>& premultiplied, std::string* error) {
    // Only formats with alpha hold 16 bits (CheckOutputDepth).
    Image16 frame = FromPremultipliedFloatBottomUp(width, height, premultiplied);
    switch (format.kind) {
    case OutputKind::kPng:
        last16 = std::move(frame);
        return true;
    case OutputKind::kPngSequence:
        return WriteSequenceFrame(frame, WritePng16InPlace, error);
    case OutputKind::kVideo:
        return writer.Write16(frame.rgba, error);
    }
    return false;
}

// Gives the output its final name. With replace false, a sequence frame that already exists is not
// overwritten; the other kinds pass the flag on to their writers.
bool FrameSink::Finish(std::string* error, bool replace) {
    bool done = true;
    switch (format.kind) {
    case OutputKind::kPng:
        done = format.bitsPerChannel == 16 ? WritePng16(path, last16, error, replace)
                                           : WritePng(path, last, error, replace);
        break;
    case OutputKind::kPngSequence:
        done = FinishSequence(error, replace);
        break;
    case OutputKind::kVideo:
        done = writer.Finish(error, replace);
        break;
    }
    // After a conflict, FinishSequence may have emptied the written list on purpose, so that this
    // Abort leaves the kept temporaries on disk.
    if (!done)
        Abort();
    open = false;
    return done;
}

// The new frames take their names one by one; an earlier frame under such a name is moved aside first, to a
// temporary of its own, so that a failure halfway can put every earlier frame back: the earlier sequence stays
// whole, never mixed with the new one. Only once every new frame is in place do the earlier frames go, and with
// them (with -y) the earlier sequence's frames beyond the new count, which would otherwise pass for part of it.
bool FrameSink::FinishSequence(std::string* error, bool replace) {
    // Runs parallel to written; an empty entry means that no earlier frame was moved aside for
    // that number.
    std::vector<std::string> aside(written.size());
    size_t placed = 0;
    bool conflict = false;
    std::string failure;
    for (; placed < written.size(); ++placed) {
        const Frame& frame = written[placed];
        FileId id;
        if (replace && IdentifyFile(frame.target, &id) != FileLookup::kMissing) {
            // This creates an empty file to reserve the name, and the move below replaces it with
            // the earlier frame.
            if (!CreateTemporaryBeside(frame.target, &aside[placed], &failure, tag))
                break;
            if (!MoveReplacing(frame.target, aside[placed])) {
                failure = "cannot write " + frame.target + ": " + LastSystemError();
                // The earlier frame is still under its own name and the temporary is just the
                // empty placeholder. Clearing the entry keeps the restoring loop from moving it
                // over the real frame.
                RemoveFile(aside[placed]);
                aside[placed].clear();
                break;
            }
        }
        bool moved = false;
        if (replace) {
            moved = MoveReplacing(frame.temporary, frame.target);
        } else {
            // The test for an existing target is part of the move, so a file that appeared during
            // the render is noticed here and kept.
            const MoveResult result = MoveNoReplace(frame.temporary, frame.target);
            moved = result == MoveResult::kMoved;
            conflict = result == MoveResult::kTargetExists;
        }
        if (moved)
            continue;
        if (conflict)
            failure = frame.target + " appeared during the render and is kept";
        else
            failure = "cannot write " + frame.target + ": " + LastSystemError();
        break;
    }
    if (placed == written.size()) {
        for (const std::string& earlier : aside)
            if (!earlier.empty())
                RemoveFile(earlier);
        // Must run before written is cleared, because the tail begins after the number of frames
        // in it.
        if (replace)
            RemoveEarlierTail();
        written.clear();
        return true;
    }
    // Back as it was: the new frames to their temporary names (kept on a conflict, removed otherwise by Abort),
    // the earlier frames to theirs.
    bool restored = true;
    // Goes through all frames, not just those placed, because the one that failed may have its
    // earlier frame aside already. If frame k = 1 fails that way, k = 0 moves the new frame back
    // and then the earlier one, and k = 1 only the earlier one. Each move stands before the && so
    // that one failure does not stop the rest from being tried.
    for (size_t k = 0; k < written.size(); ++k) {
        if (k < placed)
            restored = MoveNoReplace(written[k].target, written[k].temporary) == MoveResult::kMoved && restored;
        if (!aside[k].empty())
            restored = MoveReplacing(aside[k], written[k].target) && restored;
    }
    *error = failure;
    if (!restored)
        *error += "; not every earlier frame could be put back: look for frames of " + path + " ending in .part";
    if (conflict && restored) {
        // If each temporary is its target plus the tag and ".part", the pattern with the same
        // ending names them all; otherwise the message gives the first as an example.
        bool shared = true;
        for (const Frame& frame : written)
            shared = shared && frame.temporary == frame.target + "." + tag + ".part";
        *error += "; the render is kept as " +
                  (shared ? path + "." + tag + ".part"
                          : "temporary files beside its frames, the first " + written.front().temporary);
        // Takes the temporaries off the list, so that the Abort in Finish does not remove the
        // render just reported as kept.
        written.clear();
    }
    return false;
}

// After a render of 10 frames this starts at 11 and removes upwards until a number is missing,
// belongs to an input or cannot be removed.
void FrameSink::RemoveEarlierTail() {
    std::map<FileId, std::string> sources;
    bool unknown = false;
    // Inputs are compared by file identity, not by name, so one reached through a different path
    // is still recognised. If any input could not be identified, nothing is removed.
    IdentifyInputs(inputs, &sources, &unknown);
    int64_t number = static_cast<int64_t>(written.size()) + 1;
    std::string first, final;
    int64_t removed = 0;
    for (;; ++number) {
        // Another pattern can name an input's frames: those are never the earlier render's.
        const std::string name = SequenceFrameName(path, number);
        FileId id;
        if (IdentifyFile(name, &id) != FileLookup::kFound || sources.count(id) > 0 || unknown || !RemoveFile(name))
            break;
        if (removed++ == 0)
            first = name;
        final = name;
    }
    if (removed > 0)
        notes.push_back("removed " + std::to_string(removed) + " frame" + (removed == 1 ? "" : "s") +
                        " of an earlier render beyond the new last frame: " + first +
                        (removed > 1 ? " to " + final : std::string()));
}

// Removes the temporaries only, never a frame already under its final name, and releases the held
// pictures. The list is emptied, so a second call finds no frames to remove.
void FrameSink::Abort() {
    writer.Abort();
    for (const Frame& frame : written)
        RemoveFile(frame.temporary);
    written.clear();
    last = Image();
    last16 = Image16();
    open = false;
}
