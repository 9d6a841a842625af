#pragma once
// Where the frames of a render come from and where they go. A PNG still is read and a PNG written without
// ffmpeg (the stills mode needs nothing else); clips, sequences and video files go through it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/media/image.h"
#include "host/media/video_io.h"
#include "host/system/files.h"

struct SourceOptions {
    std::string path;
    double start = 0.0;       // seconds into a clip
    double duration = -1.0;   // seconds of a clip; for a still, how long it is shown (negative: not given)
    std::string rate;         // frame rate as typed (--fps); empty: the clip's own, 60 for a still. A clip is
                              // converted to it, its length kept; a sequence or a still is read at it.
    std::string retime;       // --retime: every frame of the input played at this rate, its length changed
    int width = 0;            // host viewport; 0: the input's size. The input is scaled to it.
    int height = 0;
    int64_t frames = -1;      // a clip: at most this many; a still: this many (negative: not given)
    int bitsPerChannel = 8;   // 16: frames are decoded at 16 bits per channel, read with Next16
};

// The files the inputs name (a sequence's frames from its first to the first gap), each with its input;
// *unknown is set when one of them is there but cannot be identified.
void IdentifyInputs(const std::vector<std::string>& inputs, std::map<FileId, std::string>* files, bool* unknown);

// True for inputs the stills mode reads itself: one PNG file.
bool IsPngStill(const std::string& path);

class FrameSource {
public:
    // tools may be null when the input is a PNG still.
    bool Open(const FfmpegTools* tools, const SourceOptions& options, std::string* error);
    // The next frame at the viewport size, straight alpha, top-down. A still gives the same picture every time.
    bool Next(Image* frame, std::string* error);
    // The same for a source opened at 16 bits per channel.
    bool Next16(Image16* frame, std::string* error);
    // Back to the first frame, for a host that plays its input in a loop.
    bool Rewind(std::string* error);
    void Close();

    int Width() const { return width; }
    int Height() const { return height; }
    double Fps() const { return fps; }
    const std::string& Rate() const { return rate; }
    int64_t FrameCount() const { return frameCount; }
    bool IsStill() const { return still; }
    // Bits per channel of the clip's own frames (8 for a PNG still, which is read at 8 or 16 as asked).
    int InputBits() const { return clipInfo.bitsPerChannel; }

private:
    VideoReader reader;
    const FfmpegTools* clipTools = nullptr;
    ClipRequest clipRequest;
    ClipInfo clipInfo;
    Image picture;
    Image16 picture16;
    int bitsPerChannel = 8;
    bool still = false;
    int width = 0;
    int height = 0;
    double fps = 0.0;
    std::string rate;
    int64_t frameCount = 0;
    int64_t delivered = 0;
};

enum class OutputKind { kPng, kPngSequence, kVideo };

struct OutputFormat {
    OutputKind kind = OutputKind::kPng;
    VideoFormat video = VideoFormat::kMp4H264;
    bool alpha = true;   // false: colour is composited over black
    int bitsPerChannel = 8;   // 16: frames are written with FrameSink::Write16
};

// By the file's extension (".png", "%04d.png", ".mp4", ".mov", ".webm") and an optional codec name
// ("h264"; "qtrle" or "prores" for .mov; "vp9").
bool ParseOutput(const std::string& path, const std::string& codec, OutputFormat* format, std::string* error);
// Whether the format holds format.bitsPerChannel; a request of 16 for an 8-bit-only format is refused with the
// formats that hold them.
bool CheckOutputDepth(const OutputFormat& format, std::string* error);

class FrameSink {
public:
    FrameSink() = default;
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;
    ~FrameSink() { Abort(); }

    // Checks at once that the output can be written; tools may be null unless format is a video.
    bool Open(const FfmpegTools* tools, const std::string& path, const OutputFormat& format, int width, int height,
              const std::string& rate, std::string* error, const VideoExtras& extras = VideoExtras());
    // One frame as the host reads it back: premultiplied, rows bottom-up.
    bool Write(const std::vector<uint8_t>& premultiplied, std::string* error);
    // The same for a format of 16 bits per channel: premultiplied floats, rows bottom-up.
    bool Write16(const std::vector<float>& premultiplied, std::string* error);
    // Gives the output its final name(s); a single PNG gets the last frame written. replace false (no -y): a file
    // that appeared under a final name during the render is kept, and so is the render, under the temporary
    // name(s) the error gives.
    bool Finish(std::string* error, bool replace = true);
    // Removes everything written so far.
    void Abort();
    // True once a frame with transparency went into a format without alpha (laid over black).
    bool Flattened() const { return flattened; }
    // Files Finish never removes (the render's inputs), as CheckOutputFree takes them.
    void SetInputs(const std::vector<std::string>& names) { inputs = names; }
    // What Finish did beyond the asked (the earlier frames of a sequence it removed), to be said to the user.
    const std::vector<std::string>& Notes() const { return notes; }

private:
    struct Frame {
        std::string temporary;
        std::string target;
    };
    // The next frame of a sequence, written under its temporary name; a failure aborts the whole sequence.
    template <class Picture>
    bool WriteSequenceFrame(const Picture& frame,
                            bool (*writeInPlace)(const std::string&, const Picture&, std::string*), std::string* error);
    bool FinishSequence(std::string* error, bool replace);
    void RemoveEarlierTail();

    OutputFormat format;
    std::string path;
    int width = 0;
    int height = 0;
    VideoWriter writer;
    Image last;
    Image16 last16;
    std::vector<Frame> written;   // sequence frames under their temporary names
    std::string tag;              // the sequence's temporary names end in .TAG.part
    std::vector<std::string> notes;
    std::vector<std::string> inputs;
    bool open = false;
    bool flattened = false;
};
