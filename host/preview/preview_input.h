#pragma once
// The preview's input, played in a loop: a clip through render's decoder at its own rate, a still image, or the
// test card. Frames are handed out at the work size, scaled as render scales its input: a PNG still from the
// picture as read; what ffmpeg decodes arrives at the chosen size, and a smaller work size is scaled from that.
#include <cstdint>
#include <string>

#include "host/media/frame_io.h"
#include "host/media/image.h"
#include "host/media/video_io.h"
#include "host/render/render_options.h"

class PreviewInput {
public:
    // The input, --size, --fps, --start and --duration of the request; "testcard" for the generated picture.
    bool Open(const RenderRequest& request, std::string* error);

    // On to the next frame of the loop (a still stays); false with error set when the decoder fails.
    bool Advance(std::string* error);
    // The current frame at the given size.
    const Image& FrameAt(int width, int height);
    // The picture FrameAt last handed out: what the plugin was given and the window shows left of the divider.
    const Image& Shown() const { return scaled; }
    // A new picture since the last FrameAt (a new frame, or another size).
    bool Changed(int width, int height) const { return fresh || width != scaled.width || height != scaled.height; }

    int Width() const { return chosenWidth; }    // the chosen size: --size, or the input's own
    int Height() const { return chosenHeight; }
    double Fps() const { return fps; }
    bool IsClip() const { return clip; }
    bool IsTestCard() const { return testCard; }
    int64_t Position() const { return position; }   // frame of the clip shown, from 0

private:
    std::string path;
    FfmpegTools tools;
    FrameSource source;
    Image frame;        // as read: a still's own picture, a clip's frame at the chosen size
    Image scaled;
    bool fresh = true;
    bool testCard = false;
    bool clip = false;
    bool started = false;
    double fps = 60.0;
    int chosenWidth = 0;
    int chosenHeight = 0;
    int64_t position = 0;
};
