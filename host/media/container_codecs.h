#pragma once
// What each video output's container holds, among the codecs its players commonly read: the check of --encoder's
// choice and the plan for the sound carried over from a clip both ask it.
#include <string>

#include "host/media/video_io.h"

// ".mp4", ".mov" or ".webm", as messages name the container.
const char* ContainerName(VideoFormat container);

// Whether the container holds a video stream of the codec, as ffmpeg names it ("h264", "hevc", "prores").
bool ContainerHoldsVideo(VideoFormat container, const std::string& codec);

// Whether it holds a sound stream of the codec as it is ("aac", "pcm_s16le", "vorbis").
bool ContainerHoldsAudio(VideoFormat container, const std::string& codec);
