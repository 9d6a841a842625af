#pragma once
// Clips of real footage as premultiplied float frames, for comparing two forms of a program over them. The files
// are those scripts/fetch-footage keeps, in FOOTAGE_DIR or else .cache/footage under FX_SOURCE_DIR (which the
// including target defines).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/media/frame_io.h"
#include "host/media/image.h"

// A clip of the footage and the moment it is read from: where its subject moves.
struct FootageClip {
    const char* name;
    const char* file;   // under the footage folder (a test may give none and make its own frames)
    double start;       // seconds
};

inline constexpr FootageClip kDancerClip{"dancer", "dancer/frame_%04d.png", 0.0};   // keyed
inline constexpr FootageClip kWalkersClip{"walkers", "vtest.avi", 56.0};
inline constexpr FootageClip kLaunchClip{"launch", "oa4_launch.webm", 6.5};

inline std::string FootageDir() {
    if (const char* dir = std::getenv("FOOTAGE_DIR"))
        return dir;
    return std::string(FX_SOURCE_DIR) + "/.cache/footage";
}

// Up to `frames` frames of a clip from `start` seconds, scaled to width x height; empty when the footage or
// ffmpeg is not there.
inline std::vector<std::vector<float>> FootageFrames(const std::string& file, double start, int frames, int width,
                                                     int height) {
    const std::string path = FootageDir() + "/" + file;
    const std::string probe = IsSequencePattern(path) ? SequenceFrameName(path, 1) : path;
    struct stat info;
    if (stat(probe.c_str(), &info) != 0)
        return {};
    FfmpegTools tools;
    std::string error;
    if (!tools.Find(&error))
        return {};
    SourceOptions options;
    options.path = path;
    options.start = start;
    options.width = width;
    options.height = height;
    options.frames = frames;
    if (IsSequencePattern(path))
        options.rate = "24";
    FrameSource source;
    if (!source.Open(&tools, options, &error))
        return {};
    std::vector<std::vector<float>> texels;
    Image frame;
    // Through the 16-bit levels, as a float host takes them: 257 p / 65535 is the float of p / 255 to the bit.
    while (static_cast<int>(texels.size()) < frames && source.Next(&frame, &error))
        texels.push_back(ToPremultipliedFloatBottomUp(To16Bit(frame)));
    return texels;
}
