#pragma once
// Video files and image sequences through the ffmpeg command-line tools, run as child processes: frames travel
// as raw RGBA (straight alpha, rows top-down) over a pipe, so no whole clip is ever held in memory or on disk.
#include <cstdint>
#include <string>
#include <vector>

#include "host/media/child_process.h"
#include "host/media/image.h"

struct FfmpegTools {
    std::string ffmpeg;
    std::string ffprobe;

    // Both programs found on PATH; otherwise a message that says what to install.
    bool Find(std::string* error);
};

// Seconds as ffmpeg's -ss and -t take them.
std::string FfmpegSeconds(double seconds);

// "frame_%04d.png": one integer conversion (%d or %0Nd) and no other "%" except "%%".
bool IsSequencePattern(const std::string& path);
// The name of frame number of a sequence pattern.
std::string SequenceFrameName(const std::string& pattern, int64_t number);

struct ClipInfo {
    int width = 0;
    int height = 0;
    std::string rate;   // as ffmpeg writes and reads it: "24/1", "30000/1001"
    double fps = 0.0;
    int bitsPerChannel = 8;   // what the stream's pixel format holds: 10 for yuv420p10le, 16 for rgb48le
};

// Bits per channel of an ffmpeg pixel format by its name ("yuv420p10le" 10, "rgba64le" 16, "p010le" 10,
// "yuv420p" 8); names without a depth are 8 bits or fewer.
int PixelFormatBits(const std::string& name);

// A stretch of a clip, delivered at a given frame size.
struct ClipRequest {
    std::string path;
    double start = 0.0;      // seconds into the clip
    double duration = -1.0;  // seconds; negative: to the end
    std::string rate;        // frame rate of an image sequence (ffmpeg reads them at 25 by default); empty: default
    std::string convertRate; // a clip's frames converted to this rate, its length kept (ffmpeg's fps filter: frames
                             // repeated or dropped); empty: every frame once, at the clip's own rate
    int64_t frames = -1;     // at most this many frames; negative: all
    int width = 0;           // frame size delivered; the clip is scaled to it
    int height = 0;
    int bitsPerChannel = 8;  // 16: the frames come as 16-bit RGBA (read them with Read16)
};

// Size (as displayed, rotation applied) and frame rate of the first video stream.
bool ProbeClip(const FfmpegTools& tools, const ClipRequest& request, ClipInfo* info, std::string* error);
// Exact number of frames the request delivers: the same decode without the pixels (the containers' own counts
// are missing or approximate for many formats, and a ramp must know its last frame).
bool CountFrames(const FfmpegTools& tools, const ClipRequest& request, int64_t* frames, std::string* error);

class VideoReader {
public:
    // info is the clip's own (ProbeClip): the frames are resampled only when the request's size differs.
    bool Open(const FfmpegTools& tools, const ClipRequest& request, const ClipInfo& info, std::string* error);
    // The next frame (straight alpha, top-down); false at the end of the clip, with error set when the decoder
    // failed rather than ended.
    bool Read(Image* frame, std::string* error);
    // The same for a request of 16 bits per channel.
    bool Read16(Image16* frame, std::string* error);
    void Close();

private:
    ChildProcess decoder;
    std::string path;
    int width = 0;
    int height = 0;
};

enum class VideoFormat { kMp4H264, kMovQtrle, kMovProRes, kWebmVp9 };

struct AudioTrack;

// What a video output carries beyond its frames.
struct VideoExtras {
    const AudioTrack* audio = nullptr;   // sound taken over from the input (audio_track.h); null: none
    std::string encoder;                 // an ffmpeg video encoder in place of the format's own (video_encoder.h)
    std::string encoderCodec;            // the codec it makes
    std::string encoderVariant;          // its form, for an encoder with several (HAP's -format); empty: none
};

class VideoWriter {
public:
    VideoWriter() = default;
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;
    ~VideoWriter() { Abort(); }

    // Encodes into a temporary file beside path; only Finish gives it the final name.
    // bitsPerChannel 16: the frames are written with Write16 (for the formats that hold more than 8 bits).
    bool Open(const FfmpegTools& tools, const std::string& path, VideoFormat format, int width, int height,
              const std::string& rate, const VideoExtras& extras, std::string* error,
              int bitsPerChannel = 8);
    // Straight-alpha RGBA, top-down (formats without alpha get the colour as it is: premultiply beforehand).
    bool Write(const std::vector<uint8_t>& rgba, std::string* error);
    bool Write16(const std::vector<uint16_t>& rgba, std::string* error);
    // replace false: a file that appeared at path during the render is kept, and so is the video, under the
    // temporary name the error gives.
    bool Finish(std::string* error, bool replace = true);
    // Stops the encoder and removes the temporary file.
    void Abort();

private:
    // The encoder started on args and the temporary file.
    bool StartEncoder(std::vector<std::string> args, std::string* error);

    ChildProcess encoder;
    std::string path;
    std::string temporary;
};

// Whether the output is written in 4:2:0 from frames padded to even sizes: .mp4's H.264, and an encoder of the
// user's whose codec players expect in 4:2:0.
bool UsesEvenSizes(VideoFormat format, const VideoExtras& extras);

// The step the output's sizes are padded up to: 4 for HAP's 4x4 texture blocks, 2 for 4:2:0, else 1.
int SizeStep(VideoFormat format, const VideoExtras& extras);
