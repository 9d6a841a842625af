#include "framework/host_state.h"

namespace {

struct Switch {
    GLenum cap;
    bool fresh;
};

// What a fresh context has. Depth and stencil tests act once a host's framebuffer has those buffers; the sample
// switches once it is multisampled; sRGB writes once its colour is sRGB; a clip distance the vertex shaders do
// not write leaves the clipping undefined. Blending and the scissor test are per draw buffer and per viewport
// and have their own fields.
constexpr Switch kSwitchTable[] = {
    {GL_CULL_FACE, false},
    {GL_DEPTH_TEST, false},
    {GL_STENCIL_TEST, false},
    {GL_FRAMEBUFFER_SRGB, false},
    {GL_RASTERIZER_DISCARD, false},
    {GL_COLOR_LOGIC_OP, false},
    {GL_POLYGON_SMOOTH, false},
    {GL_SAMPLE_COVERAGE, false},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, false},
    {GL_SAMPLE_ALPHA_TO_ONE, false},
    {GL_SAMPLE_MASK, false},
    {GL_SAMPLE_SHADING, false},
    {GL_MULTISAMPLE, true},
    {GL_DITHER, true},
    {GL_PRIMITIVE_RESTART, false},
    {GL_CLIP_DISTANCE0 + 0, false},
    {GL_CLIP_DISTANCE0 + 1, false},
    {GL_CLIP_DISTANCE0 + 2, false},
    {GL_CLIP_DISTANCE0 + 3, false},
    {GL_CLIP_DISTANCE0 + 4, false},
    {GL_CLIP_DISTANCE0 + 5, false},
    {GL_CLIP_DISTANCE0 + 6, false},
    {GL_CLIP_DISTANCE0 + 7, false},
};
static_assert(sizeof(kSwitchTable) / sizeof(kSwitchTable[0]) == ScopedHostState::kSwitches, "one entry a switch");

void SetSwitch(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

bool AllTrue(const GLboolean (&mask)[4]) { return mask[0] && mask[1] && mask[2] && mask[3]; }

}  // namespace

// Only state that differs from a fresh context's is set, and only that is put back: a host that keeps the
// protocol costs the frame its queries and nothing else.
ScopedHostState::ScopedHostState() {
    for (int i = 0; i < kSwitches; ++i) {
        switchOn[i] = glIsEnabled(kSwitchTable[i].cap) == GL_TRUE;
        if (switchOn[i] != kSwitchTable[i].fresh)
            SetSwitch(kSwitchTable[i].cap, kSwitchTable[i].fresh);
    }
    // Per buffer: a host may blend or mask only the second buffer, which the passes with extra outputs draw.
    for (GLuint buffer = 0; buffer < kDrawBuffers; ++buffer) {
        blendOn[buffer] = glIsEnabledi(GL_BLEND, buffer) == GL_TRUE;
        if (blendOn[buffer])
            glDisablei(GL_BLEND, buffer);
        glGetBooleani_v(GL_COLOR_WRITEMASK, buffer, colourMask[buffer]);
        if (!AllTrue(colourMask[buffer]))
            glColorMaski(buffer, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    // The passes draw through viewport 0 alone; the host's other viewports keep their scissor tests.
    scissorOn = glIsEnabledi(GL_SCISSOR_TEST, 0) == GL_TRUE;
    if (scissorOn)
        glDisablei(GL_SCISSOR_TEST, 0);
    // Core contexts have one mode for both faces.
    GLint modes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    polygonMode = modes[0];
    if (polygonMode != GL_FILL)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // A sampler object on a unit overrides the filter and wrap of the texture the pass binds there. The
    // passes leave every unit they bind empty, so the host's textures are saved to be put back.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitTexture[unit]);
        glGetIntegerv(GL_SAMPLER_BINDING, &unitSampler[unit]);
        if (unitSampler[unit] != 0)
            glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(GL_TEXTURE0);

    // Targets are allocated with no data; with an unpack buffer bound, "no data" is offset 0 into the host's
    // buffer, and allocation fails where that buffer is smaller than the texture. The module uploads no
    // pixels and reads none back, so the pixel-store parameters act on nothing of its own.
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    if (unpackBuffer != 0)
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    // An upper-left clip origin turns every pass's output upside down. Contexts without the control have
    // neither the query nor the state.
    clipControl = GLEW_ARB_clip_control || GLEW_VERSION_4_5;
    if (clipControl) {
        glGetIntegerv(GL_CLIP_ORIGIN, &clipOrigin);
        glGetIntegerv(GL_CLIP_DEPTH_MODE, &clipDepth);
        if (clipOrigin != GL_LOWER_LEFT || clipDepth != GL_NEGATIVE_ONE_TO_ONE)
            glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
}

ScopedHostState::~ScopedHostState() {
    for (int i = 0; i < kSwitches; ++i)
        if (switchOn[i] != kSwitchTable[i].fresh)
            SetSwitch(kSwitchTable[i].cap, switchOn[i]);
    for (GLuint buffer = 0; buffer < kDrawBuffers; ++buffer) {
        if (blendOn[buffer])
            glEnablei(GL_BLEND, buffer);
        if (!AllTrue(colourMask[buffer]))
            glColorMaski(buffer, colourMask[buffer][0], colourMask[buffer][1], colourMask[buffer][2],
                         colourMask[buffer][3]);
    }
    if (scissorOn)
        glEnablei(GL_SCISSOR_TEST, 0);
    if (polygonMode != GL_FILL)
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode));

    for (int unit = 0; unit < kTextureUnits; ++unit) {
        if (unitTexture[unit] != 0) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(unitTexture[unit]));
        }
        if (unitSampler[unit] != 0)
            glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(unitSampler[unit]));
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));

    if (unpackBuffer != 0)
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    if (clipControl && (clipOrigin != GL_LOWER_LEFT || clipDepth != GL_NEGATIVE_ONE_TO_ONE))
        glClipControl(static_cast<GLenum>(clipOrigin), static_cast<GLenum>(clipDepth));
}
