/*
 * Answers from fixed tables whether a container takes a codec. Both public checks keep a table of
 * their own and pass it the question through CodecLists::Hold, which picks the set for the
 * container; a codec not listed is refused.
 */
#include "host/media/container_codecs.h"

#include <set>

const char* ContainerName(VideoFormat container) {
    switch (container) {
    case VideoFormat::kMp4H264: return ".mp4";
    case VideoFormat::kMovQtrle:
    case VideoFormat::kMovProRes: return ".mov";
    case VideoFormat::kWebmVp9: return ".webm";
    }
    return "?";
}

namespace {

// The codecs of one kind each container holds: .mp4, .mov (whichever its format's own codec) and .webm.
struct CodecLists {
    std::set<std::string> mp4, mov, webm;

    // The match is exact and case-sensitive, and both .mov formats share one set.
    bool Hold(VideoFormat container, const std::string& codec) const {
        switch (container) {
        case VideoFormat::kMp4H264: return mp4.count(codec) != 0;
        case VideoFormat::kMovQtrle:
        case VideoFormat::kMovProRes: return mov.count(codec) != 0;
        case VideoFormat::kWebmVp9: return webm.count(codec) != 0;
        }
        return false;
    }
};

}  // namespace

bool ContainerHoldsVideo(VideoFormat container, const std::string& codec) {
    // Built on the first call and kept. The three lists fill the members in the order they are
    // declared: mp4, mov, webm.
    static const CodecLists kVideo = {
        {"h264", "hevc", "av1", "vp9", "mpeg4", "mpeg2video", "mjpeg"},
        {"h264", "hevc", "prores", "qtrle", "hap", "dnxhd", "mjpeg", "png", "mpeg4", "mpeg2video", "rawvideo", "av1"},
        {"vp8", "vp9", "av1"}};
    return kVideo.Hold(container, codec);
}

bool ContainerHoldsAudio(VideoFormat container, const std::string& codec) {
    static const CodecLists kAudio = {
        {"aac", "mp3", "alac", "ac3", "eac3", "opus", "flac"},
        {"aac", "mp3", "alac", "ac3", "pcm_s16le", "pcm_s16be", "pcm_s24le", "pcm_s24be", "pcm_f32le", "pcm_f32be"},
        {"opus", "vorbis"}};
    return kAudio.Hold(container, codec);
}
