#pragma once
// The host side of a measured frame: the moving input picture, the output framebuffer, the copy every frame is
// measured against, and the frame call itself through the ABI.
#include "bench/profiles/profiles.h"
#include "sdk/ffgl.h"
#include "sdk/gl.h"

class HostInstance;
struct Image;

// Host time advances by this much a frame.
constexpr double kFrameSeconds = 1.0 / 60.0;

// A few phases of the moving card at a small size, stretched on the GPU into the input texture before each
// frame, outside the timed region: generating an 8K card on the CPU would take seconds.
class FrameFeed {
public:
    bool Create(int width, int height, Input shown);
    // The disc goes back and forth along its path.
    void Feed(int frame);
    void Release();
    ~FrameFeed() { Release(); }

    ffgl::Texture record{};
    GLuint input = 0;

    static GLuint MakeTexture(int width, int height, const void* texels);

    // The ellipse around the card's disc (host/media/test_card.cpp: centre at 0.3 + 0.4 t of the width, 0.55 of the
    // height from the top), 0.3 of the width by 0.265 of the height in half axes: pi x 0.3 x 0.265 = 0.25 of the
    // frame. Its edge fades over the outer 6 % of the half axes.
    static void CutOut(Image& card, double t);

private:
    static constexpr int kPhases = 12;
    static constexpr int kCardWidth = 640;
    static constexpr int kCardHeight = 360;
    GLuint phases[kPhases] = {};
    GLuint readFbo = 0;
    GLuint drawFbo = 0;
    int w = 0;
    int h = 0;
};

struct Output {
    GLuint texture = 0;
    GLuint fbo = 0;
    bool Create(int width, int height);
    ~Output();
};

// The floor: one fullscreen pass that copies an RGBA8 texture into an RGBA8 target of the same size.
class CopyPass {
public:
    bool Create();
    void Run(GLuint source, GLuint fbo, int width, int height) const;
    ~CopyPass();

private:
    GLuint program = 0;
    GLuint vao = 0;
};

// The frame through the ABI, as a host calls it: time, then process into the bound host framebuffer.
FFResult HostFrame(const HostInstance& instance, ffgl::Texture& input, const Output& output, Size size, int n);
inline FFResult HostFrame(const HostInstance& instance, FrameFeed& feed, const Output& output, Size size, int n) {
    return HostFrame(instance, feed.record, output, size, n);
}
