#pragma once
// Groups of render targets: sizes, ping-pong pairs, warm-up counters, and the one way a group is (re)made.
#include <initializer_list>

#include "sdk/framebuffer.h"

struct TargetSize {
    int width = 0;
    int height = 0;

    bool operator==(const TargetSize& other) const { return width == other.width && height == other.height; }
    bool operator!=(const TargetSize& other) const { return !(*this == other); }
    bool Empty() const { return width <= 0 || height <= 0; }
};

// The one way targets are made. A group already valid at this size and format is kept as it is; otherwise every
// target of it is released, allocated anew and cleared to zero (transparent black), so that no pass ever reads
// what a driver left in new storage. Answers whether the whole group exists; a partial failure releases
// everything, so no pass ever runs on a half-made group. `made` (when given) tells whether this call allocated
// the group, which is when its owner restarts its warm-ups.
bool EnsureTargets(std::initializer_list<ffglex::Framebuffer*> group, TargetSize size, GLenum format,
                   bool* made = nullptr);
// The same for the first `count` targets of an array, for groups whose size is a setting.
bool EnsureTargets(ffglex::Framebuffer* group, size_t count, TargetSize size, GLenum format, bool* made = nullptr);

void ReleaseTargets(std::initializer_list<ffglex::Framebuffer*> group);

// Two targets of one size and format: a pass reads [index], writes [index ^ 1], then flips.
struct TargetPair {
    ffglex::Framebuffer target[2];
    int index = 0;

    ffglex::Framebuffer& Newest() { return target[index]; }
    const ffglex::Framebuffer& Newest() const { return target[index]; }
    ffglex::Framebuffer& Next() { return target[index ^ 1]; }
    GLuint NewestTexture() const { return target[index].GetTextureHandle(); }
    GLuint PreviousTexture() const { return target[index ^ 1].GetTextureHandle(); }
    void Flip() { index ^= 1; }
    bool Valid() const { return target[0].IsValid() && target[1].IsValid(); }
    bool Ensure(TargetSize size, GLenum format, bool* made = nullptr) {
        return EnsureTargets({&target[0], &target[1]}, size, format, made);
    }
    void Release() { ReleaseTargets({&target[0], &target[1]}); }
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
