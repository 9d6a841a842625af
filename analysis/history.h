#pragma once
// The echo history: up to four earlier pictures, captured every "Delay" seconds (or the effect's own interval)
// into a ring, handed to the effect newest first with their ages.
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

class EchoHistory {
public:
    EchoHistory() = default;
    EchoHistory(const EchoHistory&) = delete;
    EchoHistory& operator=(const EchoHistory&) = delete;

    // count 0 switches the history off; at most 4. scale: of the viewport; interval: seconds between captures.
    void Configure(int count, float scale, float interval);
    bool Enabled() const { return count > 0; }
    bool CreatePrograms();
    // Captures the picture when a capture is due. delay: the effect's "Delay" parameter, or negative without one;
    // pictureFormat: the slots' format, the host's depth (a change of it refills the ring).
    void Run(const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV, const SavedViewport& viewport,
             double hostTime, float delay, GLenum pictureFormat);
    // Binds the slots on the echo units with "echoAge" and "echoCount"; without a history, nothing on the units
    // and a count of 0.
    void Bind(ScopedPassTextures& textures, double hostTime) const;
    void Release();

    TargetSize Size() const { return size; }
    int ReadyPrograms() const { return copyProgram.IsReady(); }

private:
    void Capture(int slot, const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV,
                 const SavedViewport& viewport, double now);

    int count = 0;
    float scale = 0.5f;
    float interval = 0.1f;
    ffglex::Shader copyProgram;
    ffglex::Framebuffer slots[4];
    int writeIndex = 0;
    TargetSize size;
    double lastCapture = -1.0;
    double captureTime[4] = {0.0, 0.0, 0.0, 0.0};
};
