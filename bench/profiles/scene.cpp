/*
 * Gives a plugin instance a moving picture and provides the targets that its frames and a plain
 * copy are drawn into. FrameFeed::Create does the slow CPU work once, uploading small phases of
 * the card; Feed then blits one of them into the input texture, which HostFrame passes to the
 * instance through record. Everything here, destructors included, needs the GL context current,
 * and each Create must precede the calls that use its objects.
 */
#include "bench/profiles/scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/gl/gl_texture.h"
#include "host/media/image.h"
#include "host/media/test_card.h"
#include "host/plugin/host_instance.h"

bool FrameFeed::Create(int width, int height, Input shown) {
    Release();
    w = width;
    h = height;
    for (int i = 0; i < kPhases; ++i) {
        const double t = static_cast<double>(i) / (kPhases - 1);
        Image card = MakeTestCard(kCardWidth, kCardHeight, t);
        if (shown == Input::Opaque)
            for (size_t p = 3; p < card.rgba.size(); p += 4)
                card.rgba[p] = 255;
        // Alpha must be final before the conversion below, because premultiplying scales the
        // colours by it.
        if (shown == Input::Subject)
            CutOut(card, t);
        const std::vector<uint8_t> texels = ToPremultipliedBottomUp(card);
        phases[i] = MakeTexture(kCardWidth, kCardHeight, texels.data());
    }
    input = MakeTexture(w, h, nullptr);
    glGenFramebuffers(1, &readFbo);
    glGenFramebuffers(1, &drawFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    record = ffgl::Texture{static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(w),
                           static_cast<uint32_t>(h), input};
    return true;
}

// The phases run forwards, then backwards, in a period of 2 x 11 = 22 frames: frame 11 shows phase
// 11, frame 12 phase 22 - 12 = 10, frame 21 phase 1 and frame 22 phase 0 again, so neither end
// shows twice running. The frame number must not be negative, or the index would be too.
void FrameFeed::Feed(int frame) {
    const int period = 2 * (kPhases - 1);
    int i = frame % period;
    if (i >= kPhases)
        i = period - i;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, phases[i], 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    glBlitFramebuffer(0, 0, kCardWidth, kCardHeight, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void FrameFeed::Release() {
    // Zeroing each name lets this run repeatedly: Create calls it first and the destructor calls
    // it again.
    for (GLuint& t : phases)
        if (t)
            glDeleteTextures(1, &t), t = 0;
    if (input)
        glDeleteTextures(1, &input), input = 0;
    if (readFbo)
        glDeleteFramebuffers(1, &readFbo), readFbo = 0;
    if (drawFbo)
        glDeleteFramebuffers(1, &drawFbo), drawFbo = 0;
}

GLuint FrameFeed::MakeTexture(int width, int height, const void* texels) {
    return CreateTexture2D(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, texels);
}

void FrameFeed::CutOut(Image& card, double t) {
    const double cx = card.width * (0.3 + 0.4 * t), cy = card.height * 0.55;
    const double ax = card.width * 0.3, ay = card.height * 0.265;
    for (int y = 0; y < card.height; ++y)
        for (int x = 0; x < card.width; ++x) {
            const double r = std::hypot((x + 0.5 - cx) / ax, (y + 0.5 - cy) / ay);
            // r is 1 on the ellipse itself. Coverage is full up to r = 0.94 and zero from r = 1;
            // at r = 0.97 it is 0.03 / 0.06 = 0.5, stored as 128.
            const double coverage = std::clamp((1.0 - r) / 0.06, 0.0, 1.0);
            card.Pixel(x, y)[3] = static_cast<uint8_t>(std::lround(coverage * 255.0));
        }
}

bool Output::Create(int width, int height) {
    texture = FrameFeed::MakeTexture(width, height, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

Output::~Output() {
    if (fbo)
        glDeleteFramebuffers(1, &fbo);
    if (texture)
        glDeleteTextures(1, &texture);
}

bool CopyPass::Create() {
    // Vertex numbers 0, 1 and 2 give p = (0,0), (2,0) and (0,2), hence corners (-1,-1), (3,-1) and
    // (-1,3): one triangle that covers the viewport, with uv running from 0 to 1 across the
    // visible part.
    const char* vs = "#version 410 core\nout vec2 uv;\nvoid main() {\n"
                     "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                     "  uv = p;\n  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
    const char* fs = "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nuniform sampler2D src;\n"
                     "void main() { fragColor = texture(src, uv); }\n";
    program = glCreateProgram();
    for (int i = 0; i < 2; ++i) {
        GLuint s = glCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char* text = i == 0 ? vs : fs;
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        glAttachShader(program, s);
        // An attached shader is only marked for deletion here; it goes when the program does.
        glDeleteShader(s);
    }
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // The vertex array stays empty, but a core profile does not draw without one bound.
    glGenVertexArrays(1, &vao);
    return ok == GL_TRUE;
}

void CopyPass::Run(GLuint source, GLuint fbo, int width, int height) const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glUniform1i(glGetUniformLocation(program, "src"), 0);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

CopyPass::~CopyPass() {
    if (program)
        glDeleteProgram(program);
    if (vao)
        glDeleteVertexArrays(1, &vao);
}

// Time follows the frame number, not a clock, so frame 90 is at 1.5 s however long the frames
// before it took.
FFResult HostFrame(const HostInstance& instance, ffgl::Texture& input, const Output& output, Size size, int n) {
    instance.SetTime(n * kFrameSeconds);
    glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
    glViewport(0, 0, size.width, size.height);
    ffgl::Texture* inputs[1] = {&input};
    const FFResult result = instance.Process(inputs, 1, output.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}
