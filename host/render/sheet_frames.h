#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/media/frame_io.h"
#include "host/media/image.h"

// The frames every run of a sheet sees, from the same start. A held frame is one picture for every frame. A
// played clip is decoded once and kept while its frames fit in kKeptBytes; a longer or larger one is opened
// again for every run (a second ffmpeg start and count per run).
class SheetFrames {
public:
    static constexpr double kKeptBytes = 512.0 * 1024 * 1024;

    bool Open(const FfmpegTools* ffmpeg, const SourceOptions& clip, bool play, std::string* error);
    // Called once the run length is known, before the first run.
    void Plan(int64_t runLength);
    // Get for a source of 16 bits per channel.
    bool Get16(int run, int64_t i, const Image16** frame, std::string* error);
    // Frame i of a run; each run asks for 0, 1, 2, ... in order.
    bool Get(int run, int64_t i, const Image** frame, std::string* error, const Image16** frame16 = nullptr);
    void Close() { source->Close(); }
    bool Played() const { return played; }
    const FrameSource& Source() const { return *source; }
    // The first frame; from a source of 16 bits per channel its size only (First16 holds its levels).
    const Image& First() const { return first; }
    const Image16& First16() const { return first16; }

private:
    bool NextFrame(Image* frame, Image16* frame16, std::string* error);

    const FfmpegTools* tools = nullptr;
    SourceOptions options;
    bool played = false;
    bool deep = false;
    bool keep = false;
    std::unique_ptr<FrameSource> source = std::make_unique<FrameSource>();
    Image first;
    Image latest;
    std::vector<Image> kept;
    Image16 first16;
    Image16 latest16;
    std::vector<Image16> kept16;
};
