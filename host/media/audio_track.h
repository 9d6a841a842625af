#pragma once
// The sound of a clip carried into a video output, as ffmpeg would carry it: copied when the container holds its
// codec, re-encoded where it does not, and cut to the stretch of the clip that was rendered.
#include <string>
#include <vector>

#include "host/media/video_io.h"

struct AudioTrack {
    std::string path;       // the clip the sound is taken from
    std::string codec;      // its codec, as ffprobe names it ("aac", "pcm_s16le", "vorbis")
    double start = 0.0;     // seconds into the clip, where the render starts
    double duration = 0.0;  // seconds: the rendered frames' length
    std::string encoder;    // empty: copied as it is; else the encoder that makes it fit the container

    // "aac copied" or "pcm_s16le re-encoded to aac (.mp4 does not hold pcm_s16le)", for the summary.
    std::string Description(VideoFormat container) const;
};

// The codec of the clip's first audio stream; empty when it has none.
bool ProbeAudioCodec(const FfmpegTools& tools, const std::string& path, std::string* codec, std::string* error);

// The encoder a codec needs to go into a container: empty when the container holds it as it is.
std::string AudioEncoderFor(VideoFormat container, const std::string& codec);

// ffmpeg's words for the track as its second input (after the frames on pipe 0), and for its output stream.
void AddAudioInput(std::vector<std::string>* args, const AudioTrack& track);
void AddAudioOutput(std::vector<std::string>* args, const AudioTrack& track);
