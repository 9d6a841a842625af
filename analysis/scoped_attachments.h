#pragma once
// More colour attachments for one draw into a bound framebuffer, for passes that write several targets at once.
#include "sdk/gl.h"

// Lends the bound draw framebuffer up to two more colour attachments for one draw (a texture of 0 is left out,
// and with none the framebuffer is left alone); gives it back as a one-target framebuffer, as every other user of
// it expects, on every way out of the scope.
class ScopedExtraAttachments {
public:
    ScopedExtraAttachments(GLuint second, GLuint third) : lent(second != 0 || third != 0) {
        if (!lent)
            return;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, third, 0);
        const GLenum all[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
        glDrawBuffers(third != 0 ? 3 : 2, all);
    }
    ~ScopedExtraAttachments() {
        if (!lent)
            return;
        const GLenum first = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &first);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, 0, 0);
    }
    ScopedExtraAttachments(const ScopedExtraAttachments&) = delete;
    ScopedExtraAttachments& operator=(const ScopedExtraAttachments&) = delete;

private:
    bool lent;
};
