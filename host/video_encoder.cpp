/*
 * Asks ffmpeg which video encoders it has and decides whether one suits an output.
 * ListVideoEncoders turns the tool's listing into pairs of name and codec, and ChooseVideoEncoder
 * finds a requested name among them and tests its codec with ContainerHolds. EncoderKeepsAlpha
 * runs ffmpeg again, for a single encoder. Fit goes by codec and not by encoder name, so libx265
 * is judged as hevc.
 */
#include "host/video_encoder.h"

#include <sstream>

namespace {

const char* ContainerName(VideoFormat container) {
    switch (container) {
    case VideoFormat::kMp4H264: return ".mp4";
    case VideoFormat::kMovQtrle:
    case VideoFormat::kMovProRes: return ".mov";
    case VideoFormat::kWebmVp9: return ".webm";
    }
    return "?";
}

// The list must end with a null pointer, which is what stops the loop.
bool Listed(const char* const* list, const std::string& codec) {
    for (; *list; ++list)
        if (codec == *list)
            return true;
    return false;
}

}  // namespace

bool ListVideoEncoders(const FfmpegTools& tools, std::vector<VideoEncoder>* encoders, std::string* error) {
    ChildProcess child;
    if (!child.Start({tools.ffmpeg, "-hide_banner", "-encoders"}, ChildProcess::Direction::kReadOutput, error))
        return false;
    // Read before the wait, since a child blocked on a full output pipe would not exit.
    const std::string text = child.ReadAll();
    if (child.Wait() != 0) {
        *error = "ffmpeg -encoders failed: " + child.LastErrorLine();
        return false;
    }
    // " V....D libx265              libx265 H.265 / HEVC (codec hevc)": flags, name, description, and the codec
    // in brackets where its name differs from the encoder's. The legend above the list ends with " ------".
    std::istringstream lines(text);
    std::string line;
    bool listed = false;
    // Cleared only after ffmpeg succeeded, so a failed call leaves the caller's list as it was.
    encoders->clear();
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string flags, name;
        words >> flags >> name;
        if (flags == "------") {
            listed = true;
            continue;
        }
        // Legend lines such as " V..... = Video" also have six flags starting with V; only the
        // dashes tell them from encoders.
        if (!listed || flags.size() != 6 || flags[0] != 'V' || name.empty())
            continue;
        VideoEncoder encoder{name, name};
        const size_t codec = line.rfind("(codec ");
        // "(codec " takes 7 characters and the closing bracket 1: "(codec hevc)" is 12 long, and
        // 12 - 8 leaves the 4 of "hevc".
        if (codec != std::string::npos && line.back() == ')')
            encoder.codec = line.substr(codec + 7, line.size() - codec - 8);
        encoders->push_back(encoder);
    }
    return true;
}

bool ContainerHolds(VideoFormat container, const std::string& codec) {
    static const char* const kMp4[] = {"h264", "hevc", "av1", "vp9", "mpeg4", "mpeg2video", "mjpeg", nullptr};
    static const char* const kMov[] = {"h264", "hevc", "prores", "qtrle", "dnxhd", "mjpeg", "png", "mpeg4",
                                       "mpeg2video", "rawvideo", "av1", nullptr};
    static const char* const kWebm[] = {"vp8", "vp9", "av1", nullptr};
    // Only the container part of the format counts here, so both MOV formats share one list.
    switch (container) {
    case VideoFormat::kMp4H264: return Listed(kMp4, codec);
    case VideoFormat::kMovQtrle:
    case VideoFormat::kMovProRes: return Listed(kMov, codec);
    case VideoFormat::kWebmVp9: return Listed(kWebm, codec);
    }
    return false;
}

bool ChooseVideoEncoder(const std::vector<VideoEncoder>& encoders, VideoFormat container, const std::string& name,
                        VideoEncoder* chosen, std::string* error) {
    // Gathered before the search because both error messages below offer it.
    std::string fitting;
    for (const VideoEncoder& encoder : encoders)
        if (ContainerHolds(container, encoder.codec))
            fitting += (fitting.empty() ? "" : ", ") + encoder.name;
    for (const VideoEncoder& encoder : encoders) {
        if (encoder.name != name)
            continue;
        if (ContainerHolds(container, encoder.codec)) {
            *chosen = encoder;
            return true;
        }
        *error = "encoder " + name + " makes " + encoder.codec + ", which " + ContainerName(container) +
                 " does not hold; the encoders of this ffmpeg that fit " + ContainerName(container) + ": " + fitting;
        return false;
    }
    *error = "this ffmpeg has no video encoder " + name + " (ffmpeg -encoders lists them); those that fit " +
             ContainerName(container) + ": " + fitting;
    return false;
}

// Both the codec and a listed pixel format must allow alpha; when ffmpeg cannot be started or
// prints no format list, the answer is false.
bool EncoderKeepsAlpha(const FfmpegTools& tools, const VideoEncoder& encoder) {
    static const char* const kAlphaCodecs[] = {"prores", "qtrle", "png", "vp8", "vp9", "ffv1", "rawvideo", nullptr};
    if (!Listed(kAlphaCodecs, encoder.codec))
        return false;
    ChildProcess child;
    std::string error;
    if (!child.Start({tools.ffmpeg, "-hide_banner", "-h", "encoder=" + encoder.name},
                     ChildProcess::Direction::kReadOutput, &error))
        return false;
    const std::string text = child.ReadAll();
    child.Wait();
    const size_t at = text.find("Supported pixel formats:");
    if (at == std::string::npos)
        return false;
    // The heading is 24 characters long. Without a newline after it the count becomes huge, and
    // substr stops at the end of the text.
    std::istringstream formats(text.substr(at + 24, text.find('\n', at) - at - 24));
    std::string format;
    // "yuva420p", "gbrap12le" and "ya8" match by their beginnings, "rgba64le" by containing
    // "rgba"; "yuv420p" matches nothing.
    while (formats >> format)
        if (format.find("yuva") == 0 || format.find("rgba") != std::string::npos || format == "argb" ||
            format == "bgra" || format == "abgr" || format.find("gbrap") == 0 || format.find("ya") == 0)
            return true;
    return false;
}
