#pragma once
// Ping-pong pairs and warm-up counters over the SDK's render targets.
#include "sdk/framebuffer.h"

// Two targets of one size and format: a pass reads [index], writes [index ^ 1], then flips.
struct TargetPair {
    ffglex::Framebuffer target[2];
    int index = 0;

    ffglex::Framebuffer& Newest() { return target[index]; }
    ffglex::Framebuffer& Next() { return target[index ^ 1]; }
    GLuint NewestTexture() const { return target[index].GetTextureHandle(); }
    GLuint PreviousTexture() const { return target[index ^ 1].GetTextureHandle(); }
    void Flip() { index ^= 1; }
    bool Valid() const { return target[0].IsValid() && target[1].IsValid(); }
    bool Allocate(int width, int height, GLenum format) {
        Release();
        return target[0].Allocate(width, height, format) && target[1].Allocate(width, height, format);
    }
    void Release() {
        target[0].Release();
        target[1].Release();
    }
};

// History is treated as absent for the first two passes after a (re)allocation or a switch-on.
struct WarmUp {
    int counter = 2;

    void Reset() { counter = 2; }
    float Uniform() const { return counter < 1 ? 1.0f : 0.0f; }
    void CountDown() {
        if (counter > 0)
            --counter;
    }
};

struct TargetSize {
    int width = 0;
    int height = 0;

    bool operator==(const TargetSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const TargetSize& other) const { return !(*this == other); }
    bool Empty() const { return width <= 0 || height <= 0; }
};
