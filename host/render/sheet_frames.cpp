/*
 * Hands each run its frames from one of three places: the first frame read on opening, the frames
 * stored during run 0, or the source opened again. Plan chooses between the last two, so it has to
 * come after Open and before any Get.
 */
#include "host/render/sheet_frames.h"

bool SheetFrames::Open(const FfmpegTools* ffmpeg, const SourceOptions& clip, bool play, std::string* error) {
    tools = ffmpeg;
    options = clip;
    played = play;
    deep = clip.bitsPerChannel == 16;
    if (!source->Open(tools, options, error) || !NextFrame(&first, &first16, error)) {
        if (error->empty())
            *error = "no frame in " + options.path;
        return false;
    }
    if (!played)
        source->Close();
    return true;
}

void SheetFrames::Plan(int64_t runLength) {
    // Multiplied as doubles, so a long run cannot overflow.
    keep = played && static_cast<double>(runLength) * first.width * first.height * (deep ? 8.0 : 4.0) <=
                         kKeptBytes;
    // Open has already read frame 0, so it is stored here; index i of the list is then frame i.
    if (keep && deep)
        kept16.push_back(first16);
    else if (keep)
        kept.push_back(first);
}

bool SheetFrames::Get16(int run, int64_t i, const Image16** frame, std::string* error) {
    const Image* unused = nullptr;
    return Get(run, i, &unused, error, frame);
}

bool SheetFrames::Get(int run, int64_t i, const Image** frame, std::string* error, const Image16** frame16) {
    if (!played || (run == 0 && i == 0)) {
        *frame = &first;
        if (frame16)
            *frame16 = &first16;
        return true;
    }
    if (keep && run > 0) {
        if (deep)
            *frame16 = &kept16[static_cast<size_t>(i)];
        else
            *frame = &kept[static_cast<size_t>(i)];
        return true;
    }
    // Run 0 has its frame 0 from Open, so this is a later run of a clip that was not kept.
    if (i == 0) {
        source->Close();
        source = std::make_unique<FrameSource>();
        if (!source->Open(tools, options, error))
            return false;
    }
    if (!NextFrame(&latest, &latest16, error)) {
        if (error->empty())
            *error = options.path + " delivered fewer frames than before";
        return false;
    }
    if (keep && deep)
        kept16.push_back(latest16);
    else if (keep)
        kept.push_back(latest);
    *frame = &latest;
    if (frame16)
        *frame16 = &latest16;
    return true;
}

bool SheetFrames::NextFrame(Image* frame, Image16* frame16, std::string* error) {
    if (!deep)
        return source->Next(frame, error);
    if (!source->Next16(frame16, error))
        return false;
    // Only the size is filled in, which is what First() promises at 16 bits.
    frame->width = frame16->width;
    frame->height = frame16->height;
    return true;
}
