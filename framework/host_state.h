#pragma once
// The GL state a host may leave set between its own draws that would change what the frame draws, clears or
// allocates. The protocol promises a context in its default state, and hosts do not always keep it: blending
// left on, a scissor box, a colour mask or a polygon mode left behind make the frame's picture a different one.
// The frame saves that state, sets it as a fresh context has it, and puts the host's back when it ends, as a
// host's own GUI layer does around its draws.
#include "sdk/gl.h"

class ScopedHostState {
public:
    // The draw buffers whose blend and colour-mask switches are saved and set: the least every GL 4 context has,
    // and more than the frame's passes draw into at once.
    static constexpr int kDrawBuffers = 8;
    // The texture units the frame binds (analysis/texture_units.h) and whose textures and samplers it saves.
    static constexpr int kTextureUnits = 16;
    // Switches that act on the draws or clears of a pass, each set to its value in a fresh context
    // (host_state.cpp lists them).
    static constexpr int kSwitches = 23;

    ScopedHostState();
    ~ScopedHostState();
    ScopedHostState(const ScopedHostState&) = delete;
    ScopedHostState& operator=(const ScopedHostState&) = delete;

private:
    bool switchOn[kSwitches] = {};
    bool blendOn[kDrawBuffers] = {};
    GLboolean colourMask[kDrawBuffers][4] = {};
    bool scissorOn = false;
    GLint polygonMode = GL_FILL;
    GLint activeUnit = GL_TEXTURE0;
    GLint unitTexture[kTextureUnits] = {};
    GLint unitSampler[kTextureUnits] = {};
    GLint unpackBuffer = 0;
    bool clipControl = false;
    GLint clipOrigin = GL_LOWER_LEFT;
    GLint clipDepth = GL_NEGATIVE_ONE_TO_ONE;
};
