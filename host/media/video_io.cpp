#include "host/media/video_io.h"

#include "host/media/audio_track.h"
#include "host/system/files.h"
#include "host/system/test_pause.h"
#include "host/system/wide_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#if defined(_WIN32)
#include "host/system/windows_api.h"
#endif

namespace {

// ffmpeg's lines start with the file name or a "[demuxer @ 0x...] " context; the message names the file anyway.
std::string ToolMessage(const ChildProcess& child, const std::string& path, const char* fallback) {
    std::string line = child.LastErrorLine();
    if (!line.empty() && line[0] == '[') {
        const size_t close = line.find("] ");
        if (close != std::string::npos)
            line = line.substr(close + 2);
    }
    if (line.compare(0, path.size() + 2, path + ": ") == 0)
        line = line.substr(path.size() + 2);
    return line.empty() ? fallback : line;
}

// The options that choose the input stretch, shared by the count and the decode so both see the same frames.
void AddInput(std::vector<std::string>* args, const ClipRequest& request) {
    if (!request.rate.empty() && IsSequencePattern(request.path))
        args->insert(args->end(), {"-framerate", request.rate});
    if (request.start > 0.0)
        args->insert(args->end(), {"-ss", FfmpegSeconds(request.start)});
    args->insert(args->end(), {"-i", request.path});
    if (request.duration >= 0.0)
        args->insert(args->end(), {"-t", FfmpegSeconds(request.duration)});
    // Passthrough: every decoded frame once, none duplicated or dropped to fit a nominal rate (the fps filter of
    // a rate conversion has done its repeating and dropping before).
    args->insert(args->end(), {"-map", "0:v:0", "-an", "-sn", "-dn", "-fps_mode", "passthrough"});
    if (request.frames >= 0)
        args->insert(args->end(), {"-frames:v", std::to_string(request.frames)});
}

// The filters before the frames' own: a rate conversion, when asked for.
std::string RateFilter(const ClipRequest& request) {
    return request.convertRate.empty() ? std::string() : "fps=" + request.convertRate + ",";
}

// An encoder of the user's in the format's place, with none of the format encoder's options. Codecs that players
// expect in 4:2:0 get the frames .mp4 has (even sizes, BT.709); the others get ffmpeg's pick of the encoder's pixel
// formats nearest to RGBA, with alpha where the encoder has it.
void AddChosenEncoder(std::vector<std::string>* args, VideoFormat format, const VideoExtras& extras) {
    if (extras.encoderCodec == "hevc")
        args->insert(args->end(), {"-tag:v", "hvc1"});   // the tag Apple's players want for HEVC
    // libvpx's VP8 encodes alpha only without its alternate reference frames.
    if (extras.encoder == "libvpx")
        args->insert(args->end(), {"-auto-alt-ref", "0"});
    if (UsesEvenSizes(format, extras))
        args->insert(args->end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt709:out_range=tv,"
                                          "format=yuv420p",
                                   "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                                   "-color_trc", "bt709"});
    // HAP's DXT textures are made of 4x4 blocks; the padding stays transparent where the form keeps alpha.
    if (extras.encoderCodec == "hap")
        args->insert(args->end(), {"-vf", "pad=ceil(iw/4)*4:ceil(ih/4)*4:color=black@0"});
    if (!extras.encoderVariant.empty())
        args->insert(args->end(), {"-format", extras.encoderVariant});
    if (format == VideoFormat::kMp4H264)
        args->insert(args->end(), {"-movflags", "+faststart"});
    args->insert(args->end(), {"-c:v", extras.encoder, "-f",
                               format == VideoFormat::kMp4H264   ? "mp4"
                               : format == VideoFormat::kWebmVp9 ? "webm"
                                                                 : "mov"});
}

bool ParseRate(const std::string& text, double* fps) {
    int numerator = 0, denominator = 0;
    if (std::sscanf(text.c_str(), "%d/%d", &numerator, &denominator) == 2 && numerator > 0 && denominator > 0) {
        *fps = static_cast<double>(numerator) / denominator;
        return true;
    }
    return false;
}

// Raw frames over the pipes: 8 bits per channel, or 16 in the machine's (little-endian) order.
const char* RawFormat(int bitsPerChannel) { return bitsPerChannel == 16 ? "rgba64le" : "rgba"; }

}  // namespace

bool FfmpegTools::Find(std::string* error) {
    ffmpeg = FindProgram("ffmpeg");
    ffprobe = FindProgram("ffprobe");
    if (ffmpeg.empty() || ffprobe.empty()) {
#if defined(_WIN32)
        // A Windows user unpacks a build of ffmpeg somewhere; what fxhost needs is its bin folder on the PATH.
        *error = "ffmpeg is not found (video input and output need ffmpeg.exe and ffprobe.exe: unpack a Windows "
                 "build of ffmpeg and put its bin folder on the PATH, then open a new Command Prompt)";
#else
        *error = "ffmpeg is not installed (video input and output need ffmpeg and ffprobe on PATH; on Debian: "
                 "apt-get install ffmpeg)";
#endif
        return false;
    }
    return true;
}

std::string FfmpegSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6f", seconds);
    return text;
}

bool IsSequencePattern(const std::string& path) {
    int conversions = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%')
            continue;
        if (i + 1 < path.size() && path[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t k = i + 1;
        while (k < path.size() && path[k] >= '0' && path[k] <= '9')
            ++k;
        if (k >= path.size() || path[k] != 'd')
            return false;
        ++conversions;
        i = k;
    }
    return conversions == 1;
}

std::string SequenceFrameName(const std::string& pattern, int64_t number) {
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            name += '%';
            ++i;
            continue;
        }
        size_t k = i + 1;
        while (pattern[k] != 'd')
            ++k;
        const int width = k > i + 1 ? std::atoi(pattern.substr(i + 1, k - i - 1).c_str()) : 0;
        char digits[32];
        std::snprintf(digits, sizeof(digits), "%0*lld", width, static_cast<long long>(number));
        name += digits;
        i = k;
    }
    return name;
}

int PixelFormatBits(const std::string& name) {
    // Packed formats name the bits of a whole pixel: 48 and 64 are 16 per channel; 30-bit ones say 10 (x2rgb10).
    if (name.find("48") != std::string::npos || name.find("64") != std::string::npos ||
        name.find("f16") != std::string::npos || name.find("f32") != std::string::npos)
        return 16;
    std::string digits;
    for (size_t i = name.size(); i-- > 0;) {
        if (std::isdigit(static_cast<unsigned char>(name[i])))
            digits.insert(digits.begin(), name[i]);
        else if (!digits.empty())
            break;
    }
    // NV12 and its kin name their layout; p010, p210 and y210 give the chroma layout and then the depth; in yuv420p,
    // rgb24 or rgb565 the last number is no depth at all.
    if (name.compare(0, 2, "nv") == 0 || digits.empty())
        return 8;
    if (digits.size() == 3 && (name[0] == 'p' || name.compare(0, 2, "y2") == 0))
        digits.erase(0, 1);
    const int bits = std::atoi(digits.c_str());
    return bits >= 9 && bits <= 16 ? bits : 8;
}

bool ProbeClip(const FfmpegTools& tools, const ClipRequest& request, ClipInfo* info, std::string* error) {
    ChildProcess probe;
    std::vector<std::string> args = {tools.ffprobe, "-v", "error"};
    if (!request.rate.empty() && IsSequencePattern(request.path))
        args.insert(args.end(), {"-framerate", request.rate});
    args.insert(args.end(), {"-select_streams", "v:0", "-show_entries",
                             "stream=width,height,avg_frame_rate,r_frame_rate,pix_fmt:stream_tags=rotate:"
                             "stream_side_data=rotation",
                             "-of", "default=noprint_wrappers=1", request.path});
    if (!probe.Start(args, ChildProcess::Direction::kReadOutput, error))
        return false;
    const std::string text = probe.ReadAll();
    if (probe.Wait() != 0) {
        *error = "cannot read " + request.path + ": " + ToolMessage(probe, request.path, "ffprobe failed");
        return false;
    }
    ClipInfo result;
    std::string averageRate, baseRate;
    int rotation = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "width")
            result.width = std::atoi(value.c_str());
        else if (key == "height")
            result.height = std::atoi(value.c_str());
        else if (key == "avg_frame_rate")
            averageRate = value;
        else if (key == "r_frame_rate")
            baseRate = value;
        else if (key == "pix_fmt")
            result.bitsPerChannel = PixelFormatBits(value);
        else if (key == "rotation" || key == "TAG:rotate")
            rotation = std::atoi(value.c_str());
    }
    if (result.width <= 0 || result.height <= 0) {
        *error = "cannot read " + request.path + ": no video stream in it";
        return false;
    }
    // ffmpeg turns the picture upright by the rotation the file carries; the frames arrive at that size.
    if (std::abs(rotation) % 180 == 90)
        std::swap(result.width, result.height);
    // The average is the rate a viewer sees; the base rate is a fallback for formats without one (GIF).
    if (ParseRate(averageRate, &result.fps))
        result.rate = averageRate;
    else if (ParseRate(baseRate, &result.fps))
        result.rate = baseRate;
    else {
        result.rate = "25";
        result.fps = 25.0;
    }
    *info = result;
    return true;
}

bool CountFrames(const FfmpegTools& tools, const ClipRequest& request, int64_t* frames, std::string* error) {
    ChildProcess counter;
    std::vector<std::string> args = {tools.ffmpeg, "-nostdin", "-hide_banner", "-v", "error"};
    AddInput(&args, request);
    if (!request.convertRate.empty())
        args.insert(args.end(), {"-vf", "fps=" + request.convertRate});
    args.insert(args.end(), {"-f", "null", "-nostats", "-progress", "pipe:1", "-"});
    if (!counter.Start(args, ChildProcess::Direction::kReadOutput, error))
        return false;
    TestPause("count");
    const std::string text = counter.ReadAll();
    if (counter.Wait() != 0) {
        *error = "cannot decode " + request.path + ": " + ToolMessage(counter, request.path, "ffmpeg failed");
        return false;
    }
    // The progress report ends with a block whose "frame=" is the total.
    const size_t at = text.rfind("frame=");
    *frames = at == std::string::npos ? 0 : std::atoll(text.c_str() + at + 6);
    return true;
}

bool VideoReader::Open(const FfmpegTools& tools, const ClipRequest& request, const ClipInfo& info,
                       std::string* error) {
    path = request.path;
    width = request.width;
    height = request.height;
    std::vector<std::string> args = {tools.ffmpeg, "-nostdin", "-hide_banner", "-v", "error"};
    AddInput(&args, request);
    // The scale pins the frame size, so a stream that changes size midway cannot put the pipe out of step.
    // Resampling runs premultiplied, or the colour of transparent pixels would bleed into their neighbours;
    // at the clip's own size the round trip is skipped, since 8-bit premultiplication loses faint colour.
    const std::string size = std::to_string(width) + ":" + std::to_string(height);
    const bool resample = width != info.width || height != info.height;
    args.insert(args.end(), {"-vf",
                             RateFilter(request) + (resample ? "format=gbrap,premultiply=inplace=1,scale=" + size +
                                                                   ":flags=bicubic,unpremultiply=inplace=1"
                                                             : "scale=" + size),
                             "-f", "rawvideo", "-pix_fmt", RawFormat(request.bitsPerChannel), "pipe:1"});
    return decoder.Start(args, ChildProcess::Direction::kReadOutput, error);
}

bool VideoReader::Read(Image* frame, std::string* error) {
    frame->width = width;
    frame->height = height;
    frame->rgba.resize(static_cast<size_t>(width) * height * 4);
    const size_t got = decoder.Read(frame->rgba.data(), frame->rgba.size());
    if (got == frame->rgba.size())
        return true;
    if (decoder.Wait() != 0 || got != 0)
        *error = "cannot decode " + path + ": " + ToolMessage(decoder, path, "ffmpeg stopped early");
    return false;
}

bool VideoReader::Read16(Image16* frame, std::string* error) {
    frame->width = width;
    frame->height = height;
    frame->rgba.resize(static_cast<size_t>(width) * height * 4);
    const size_t bytes = frame->rgba.size() * sizeof(uint16_t);
    const size_t got = decoder.Read(frame->rgba.data(), bytes);
    if (got == bytes)
        return true;
    if (decoder.Wait() != 0 || got != 0)
        *error = "cannot decode " + path + ": " + ToolMessage(decoder, path, "ffmpeg stopped early");
    return false;
}

void VideoReader::Close() {
    if (decoder.Running())
        decoder.Kill();
}

bool VideoWriter::Open(const FfmpegTools& tools, const std::string& target, VideoFormat format, int width,
                       int height, const std::string& rate, const VideoExtras& extras, std::string* error,
                       int bitsPerChannel) {
    path = target;
    // Made now, so that a file that cannot be written is found before a long render; ffmpeg's -y then writes
    // over this file of ours.
    temporary.clear();
    if (!CreateTemporaryBeside(target, &temporary, error))
        return false;

    std::vector<std::string> args = {tools.ffmpeg, "-nostdin", "-hide_banner", "-v", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", RawFormat(bitsPerChannel),
                                     "-s", std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate", rate, "-i", "pipe:0"};
    if (extras.audio) {
        AddAudioInput(&args, *extras.audio);
        AddAudioOutput(&args, *extras.audio);
    } else {
        args.push_back("-an");
    }
    if (!extras.encoder.empty()) {
        AddChosenEncoder(&args, format, extras);
        return StartEncoder(args, error);
    }
    switch (format) {
    case VideoFormat::kMp4H264:
        // 4:2:0 needs even sizes; BT.709 written and tagged so players do not guess the matrix.
        args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                                 "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                                 "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                 "-movflags", "+faststart", "-f", "mp4"});
        break;
    case VideoFormat::kMovQtrle:
        args.insert(args.end(), {"-c:v", "qtrle", "-pix_fmt", "argb", "-f", "mov"});
        break;
    case VideoFormat::kMovProRes:
        args.insert(args.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le",
                                 "-vendor", "apl0", "-f", "mov"});
        break;
    case VideoFormat::kWebmVp9:
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-crf", "30", "-b:v", "0",
                                 "-row-mt", "1", "-deadline", "good", "-cpu-used", "4", "-f", "webm"});
        break;
    }
    return StartEncoder(args, error);
}

bool VideoWriter::StartEncoder(std::vector<std::string> args, std::string* error) {
    args.push_back(temporary);
    if (!encoder.Start(args, ChildProcess::Direction::kWriteInput, error)) {
        Abort();
        return false;
    }
    return true;
}

bool VideoWriter::Write(const std::vector<uint8_t>& rgba, std::string* error) {
    TestPause("write");
    if (encoder.Write(rgba.data(), rgba.size()))
        return true;
    encoder.Wait();
    *error = "cannot write " + path + ": " + ToolMessage(encoder, temporary, "the encoder stopped");
    Abort();
    return false;
}

bool VideoWriter::Write16(const std::vector<uint16_t>& rgba, std::string* error) {
    TestPause("write");
    if (encoder.Write(rgba.data(), rgba.size() * sizeof(uint16_t)))
        return true;
    encoder.Wait();
    *error = "cannot write " + path + ": " + ToolMessage(encoder, temporary, "the encoder stopped");
    Abort();
    return false;
}

bool VideoWriter::Finish(std::string* error, bool replace) {
    if (encoder.Wait() != 0) {
        *error = "cannot write " + path + ": " + ToolMessage(encoder, temporary, "the encoder failed");
        Abort();
        return false;
    }
    // CommitOutput removes the temporary on a failure and keeps it on a conflict: either way it is not ours.
    const bool done = CommitOutput(temporary, path, replace, error);
    temporary.clear();
    return done;
}

void VideoWriter::Abort() {
    if (encoder.Running())
        encoder.Kill();
    if (!temporary.empty())
        RemoveFile(temporary);
    temporary.clear();
}

bool UsesEvenSizes(VideoFormat format, const VideoExtras& extras) {
    if (extras.encoder.empty())
        return format == VideoFormat::kMp4H264;
    const std::string& codec = extras.encoderCodec;
    return codec == "h264" || codec == "hevc" || codec == "av1" || codec == "mpeg4" || codec == "mpeg2video";
}

int SizeStep(VideoFormat format, const VideoExtras& extras) {
    if (!extras.encoder.empty() && extras.encoderCodec == "hap")
        return 4;
    return UsesEvenSizes(format, extras) ? 2 : 1;
}
