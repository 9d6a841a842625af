#pragma once
// --encoder: any video encoder the installed ffmpeg has, in place of an output format's own. It is checked before
// the first frame, against what ffmpeg lists and what the output's container holds.
#include <string>
#include <vector>

#include "host/media/video_io.h"

struct VideoEncoder {
    std::string name;    // as ffmpeg takes it after -c:v ("libx265", "h264_nvenc", "prores_ks")
    std::string codec;   // what it makes ("hevc", "h264", "prores")
    // A form of the encoder's own under a name of its own: HAP's hap_alpha and hap_q are ffmpeg's hap with
    // -format. Empty for the others.
    std::string variant;

    // The name as the user gave it: the variant where there is one.
    const std::string& Label() const { return variant.empty() ? name : variant; }
};

// The video encoders of `ffmpeg -encoders`, with HAP's forms (hap_alpha, hap_q) beside hap where it is listed.
bool ListVideoEncoders(const FfmpegTools& tools, std::vector<VideoEncoder>* encoders, std::string* error);

// Whether the installed ffmpeg writes the encoder's frames into the container: one frame tried through its
// muxer, so that a codec this ffmpeg can write is never refused. Only an encoder that cannot run here at all is
// judged by the codecs players commonly find in the container (container_codecs.h).
bool ContainerTakes(const FfmpegTools& tools, VideoFormat container, const VideoEncoder& encoder);

// The encoder named, when ffmpeg has it and the container takes it; otherwise an error that lists the encoders
// whose codecs players commonly find in the container.
bool ChooseVideoEncoder(const FfmpegTools& tools, const std::vector<VideoEncoder>& encoders, VideoFormat container,
                        const std::string& name, VideoEncoder* chosen, std::string* error);

// Whether the encoder keeps alpha: a codec that carries it and a pixel format with it among the encoder's.
bool EncoderKeepsAlpha(const FfmpegTools& tools, const VideoEncoder& encoder);
