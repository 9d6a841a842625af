/*
 * Carries a clip's sound into an encoded video through the ffmpeg tools. ffprobe names the codec
 * of the first audio stream, a table for each container decides between copying it and
 * re-encoding, and the AudioTrack is then turned into ffmpeg arguments. An empty encoder name
 * means copy throughout. The track has to be ffmpeg's second input, because the output arguments
 * map the picture from input 0 and the sound from input 1.
 */
#include "host/audio_track.h"

#include <cstdio>

namespace {

// Fixed notation, never an exponent: 0.00001 becomes "0.000010".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.6f", seconds);
    return text;
}

const char* ContainerName(VideoFormat container) {
    switch (container) {
    case VideoFormat::kMp4H264: return ".mp4";
    case VideoFormat::kMovQtrle:
    case VideoFormat::kMovProRes: return ".mov";
    case VideoFormat::kWebmVp9: return ".webm";
    }
    return "?";
}

bool Listed(const char* const* list, const std::string& codec) {
    for (; *list; ++list)
        if (codec == *list)
            return true;
    return false;
}

}  // namespace

bool ProbeAudioCodec(const FfmpegTools& tools, const std::string& path, std::string* codec, std::string* error) {
    ChildProcess probe;
    if (!probe.Start({tools.ffprobe, "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
                      "-of", "csv=p=0", path},
                     ChildProcess::Direction::kReadOutput, error))
        return false;
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    std::string text = probe.ReadAll();
    if (probe.Wait() != 0) {
        *error = "cannot read " + path + ": ffprobe failed";
        return false;
    }
    // The line end, and a comma the csv writer may leave, would defeat the exact comparison in
    // Listed: "aac\r\n" has to become "aac". Empty output still succeeds, with *codec empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ','))
        text.pop_back();
    *codec = text.substr(0, text.find('\n'));
    return true;
}

std::string AudioEncoderFor(VideoFormat container, const std::string& codec) {
    // What each container holds as it is, among the codecs clips commonly carry; the rest are re-encoded to the
    // container's usual codec.
    static const char* const kMp4[] = {"aac", "mp3", "alac", "ac3", "eac3", "opus", "flac", nullptr};
    static const char* const kMov[] = {"aac", "mp3", "alac", "ac3", "pcm_s16le", "pcm_s16be", "pcm_s24le",
                                       "pcm_s24be", "pcm_f32le", "pcm_f32be", nullptr};
    static const char* const kWebm[] = {"opus", "vorbis", nullptr};
    switch (container) {
    case VideoFormat::kMp4H264: return Listed(kMp4, codec) ? "" : "aac";
    case VideoFormat::kMovQtrle:
    case VideoFormat::kMovProRes: return Listed(kMov, codec) ? "" : "aac";
    case VideoFormat::kWebmVp9: return Listed(kWebm, codec) ? "" : "libopus";
    }
    return "aac";
}

std::string AudioTrack::Description(VideoFormat container) const {
    if (encoder.empty())
        return "sound " + codec + " copied";
    return "sound " + codec + " re-encoded with " + encoder + " (" + ContainerName(container) + " does not hold " +
           codec + ")";
}

void AddAudioInput(std::vector<std::string>* args, const AudioTrack& track) {
    // Both -ss and -t stand before -i, so ffmpeg applies them to this input and not to the output.
    if (track.start > 0.0)
        args->insert(args->end(), {"-ss", Seconds(track.start)});
    args->insert(args->end(), {"-t", Seconds(track.duration), "-i", track.path});
}

void AddAudioOutput(std::vector<std::string>* args, const AudioTrack& track) {
    args->insert(args->end(), {"-map", "0:v:0", "-map", "1:a:0"});
    if (track.encoder.empty())
        args->insert(args->end(), {"-c:a", "copy"});
    else
        args->insert(args->end(), {"-c:a", track.encoder, "-b:a", "192k"});
}
