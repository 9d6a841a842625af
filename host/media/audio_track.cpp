/*
 * Finds the codec of a clip's sound with ffprobe, decides whether the container needs it
 * re-encoded, and adds the matching ffmpeg arguments. An empty encoder name means copying, both in
 * the description and in the output arguments.
 */
#include "host/media/audio_track.h"

#include "host/media/container_codecs.h"

bool ProbeAudioCodec(const FfmpegTools& tools, const std::string& path, std::string* codec, std::string* error) {
    ChildProcess probe;
    if (!probe.Start({tools.ffprobe, "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
                      "-of", "csv=p=0", path},
                     ChildProcess::Direction::kReadOutput, error))
        return false;
    // Output is drained before Wait, since a child stuck on a full pipe would not exit.
    std::string text = probe.ReadAll();
    if (probe.Wait() != 0) {
        *error = "cannot read " + path + ": ffprobe failed";
        return false;
    }
    // "aac" followed by a comma and a newline becomes "aac"; no output at all leaves an empty
    // codec and still counts as success.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ','))
        text.pop_back();
    *codec = text.substr(0, text.find('\n'));
    return true;
}

std::string AudioEncoderFor(VideoFormat container, const std::string& codec) {
    // What the container does not hold is re-encoded to its usual codec.
    if (ContainerHoldsAudio(container, codec))
        return "";
    return container == VideoFormat::kWebmVp9 ? "libopus" : "aac";
}

std::string AudioTrack::Description(VideoFormat container) const {
    if (encoder.empty())
        return "sound " + codec + " copied";
    return "sound " + codec + " re-encoded with " + encoder + " (" + ContainerName(container) + " does not hold " +
           codec + ")";
}

void AddAudioInput(std::vector<std::string>* args, const AudioTrack& track) {
    // ffmpeg applies -ss and -t to the input that follows them, so both must come before -i.
    if (track.start > 0.0)
        args->insert(args->end(), {"-ss", FfmpegSeconds(track.start)});
    args->insert(args->end(), {"-t", FfmpegSeconds(track.duration), "-i", track.path});
}

void AddAudioOutput(std::vector<std::string>* args, const AudioTrack& track) {
    // Input 1 is the clip, so the frames have to be added as input 0 before AddAudioInput is
    // called.
    args->insert(args->end(), {"-map", "0:v:0", "-map", "1:a:0"});
    if (track.encoder.empty())
        args->insert(args->end(), {"-c:a", "copy"});
    else
        args->insert(args->end(), {"-c:a", track.encoder, "-b:a", "192k"});
}
