#include "host/media/video_encoder.h"

#include <set>
#include <sstream>

#include "host/media/container_codecs.h"

bool ListVideoEncoders(const FfmpegTools& tools, std::vector<VideoEncoder>* encoders, std::string* error) {
    ChildProcess child;
    if (!child.Start({tools.ffmpeg, "-hide_banner", "-encoders"}, ChildProcess::Direction::kReadOutput, error))
        return false;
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
    encoders->clear();
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string flags, name;
        words >> flags >> name;
        if (flags == "------") {
            listed = true;
            continue;
        }
        if (!listed || flags.size() != 6 || flags[0] != 'V' || name.empty())
            continue;
        VideoEncoder encoder{name, name, ""};
        const size_t codec = line.rfind("(codec ");
        if (codec != std::string::npos && line.back() == ')')
            encoder.codec = line.substr(codec + 7, line.size() - codec - 8);
        encoders->push_back(encoder);
        // VJ hosts name HAP's three forms as codecs of their own; ffmpeg makes them all with hap's -format.
        if (name == "hap") {
            encoders->push_back({name, encoder.codec, "hap_alpha"});
            encoders->push_back({name, encoder.codec, "hap_q"});
        }
    }
    return true;
}

namespace {

// One black frame through the encoder into the container's muxer, thrown away; muxer null: the encoder alone.
// Whether ffmpeg wrote it. The muxers of .mov and .mp4 write fragments so that a pipe can take them.
bool TrialWrite(const FfmpegTools& tools, const VideoEncoder& encoder, const char* muxer) {
    std::vector<std::string> args = {tools.ffmpeg, "-nostdin", "-hide_banner", "-v", "error", "-f", "lavfi",
                                     "-i", "color=c=black:s=64x64:r=1", "-frames:v", "1", "-c:v", encoder.name};
    if (!encoder.variant.empty())
        args.insert(args.end(), {"-format", encoder.variant});
    const std::string name = muxer ? muxer : "null";
    if (name == "mov" || name == "mp4")
        args.insert(args.end(), {"-movflags", "frag_keyframe+empty_moov"});
    args.insert(args.end(), {"-f", name, "pipe:1"});
    ChildProcess child;
    std::string error;
    if (!child.Start(args, ChildProcess::Direction::kReadOutput, &error))
        return false;
    child.ReadAll();
    return child.Wait() == 0;
}

}  // namespace

bool ContainerTakes(const FfmpegTools& tools, VideoFormat container, const VideoEncoder& encoder) {
    const char* muxer = container == VideoFormat::kMp4H264   ? "mp4"
                        : container == VideoFormat::kWebmVp9 ? "webm"
                                                             : "mov";
    if (TrialWrite(tools, encoder, muxer))
        return true;
    // An encoder that cannot run here at all (hardware that is missing) says nothing of the container: the list of
    // codecs players commonly find in it decides, and the render then gives the encoder's own error.
    if (!TrialWrite(tools, encoder, nullptr))
        return ContainerHoldsVideo(container, encoder.codec);
    return false;
}

bool ChooseVideoEncoder(const FfmpegTools& tools, const std::vector<VideoEncoder>& encoders, VideoFormat container,
                        const std::string& name, VideoEncoder* chosen, std::string* error) {
    std::string fitting;
    for (const VideoEncoder& encoder : encoders)
        if (ContainerHoldsVideo(container, encoder.codec))
            fitting += (fitting.empty() ? "" : ", ") + encoder.Label();
    for (const VideoEncoder& encoder : encoders) {
        if (encoder.Label() != name)
            continue;
        if (ContainerTakes(tools, container, encoder)) {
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

bool EncoderKeepsAlpha(const FfmpegTools& tools, const VideoEncoder& encoder) {
    // HAP takes RGBA in all its forms, yet only Hap Alpha's DXT5 textures keep it.
    if (encoder.codec == "hap")
        return encoder.variant == "hap_alpha";
    static const std::set<std::string> kAlphaCodecs = {"prores", "qtrle", "png", "vp8", "vp9", "ffv1", "rawvideo"};
    if (kAlphaCodecs.count(encoder.codec) == 0)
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
    std::istringstream formats(text.substr(at + 24, text.find('\n', at) - at - 24));
    std::string format;
    while (formats >> format)
        if (format.find("yuva") == 0 || format.find("rgba") != std::string::npos || format == "argb" ||
            format == "bgra" || format == "abgr" || format.find("gbrap") == 0 || format.find("ya") == 0)
            return true;
    return false;
}
