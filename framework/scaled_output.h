#pragma once
// The scaled output: below full render scale the effect draws into a target of the work size, which the blit
// then stretches into the host's framebuffer, the texture's linear filter doing the upscaling.
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

class ScaledOutput {
public:
    ScaledOutput() = default;
    ScaledOutput(const ScaledOutput&) = delete;
    ScaledOutput& operator=(const ScaledOutput&) = delete;

    bool CreatePrograms();
    // The target at the work size in the picture's format, or null when it cannot be made (the effect then
    // draws at full size).
    ffglex::Framebuffer* Target(TargetSize work, GLenum pictureFormat);
    // Draws the target into the framebuffer bound now, at the host viewport.
    void Blit(const ffglex::ScreenQuad& quad, const SavedViewport& hostViewport);
    void Release();

    TargetSize Size() const { return size; }
    const ffglex::Framebuffer& Picture() const { return target; }
    int ReadyPrograms() const { return blitProgram.IsReady(); }

private:
    ffglex::Shader blitProgram;
    ffglex::Framebuffer target;
    TargetSize size;
};
