#include "framework/host_depth.h"

namespace {

bool TextureIsFloat(GLuint texture) {
    // A name that is no texture yet would be made one by binding it.
    if (texture == 0 || !glIsTexture(texture))
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL_NONE when level 0 has no storage.
    GLint type = GL_NONE;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_TYPE, &type);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return type == GL_FLOAT;
}

// The attachment a query names for the buffer fragment output 0 is written to. The default framebuffer names
// its buffers by side (GL_BACK_LEFT); a user framebuffer by attachment point, as its draw buffer does.
GLenum DrawnAttachment(GLint framebuffer) {
    GLint drawBuffer = GL_NONE;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawBuffer);
    if (framebuffer != 0)
        return static_cast<GLenum>(drawBuffer);
    switch (drawBuffer) {
    case GL_BACK:
    case GL_BACK_LEFT:
        return GL_BACK_LEFT;
    case GL_FRONT:
    case GL_FRONT_LEFT:
    case GL_LEFT:
    case GL_FRONT_AND_BACK:
        return GL_FRONT_LEFT;
    case GL_BACK_RIGHT:
    case GL_FRONT_RIGHT:
        return static_cast<GLenum>(drawBuffer);
    default:
        return GL_NONE;
    }
}

bool DrawFramebufferIsFloat() {
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    // A default framebuffer without a surface (a headless context) has no buffers to describe.
    if (framebuffer == 0 && glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_UNDEFINED)
        return false;
    const GLenum attachment = DrawnAttachment(framebuffer);
    if (attachment == GL_NONE)
        return false;
    // Every other query of an attachment with nothing behind it is an error.
    GLint objectType = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &objectType);
    if (objectType == GL_NONE)
        return false;
    GLint componentType = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &componentType);
    return componentType == GL_FLOAT;
}

}  // namespace

HostDepth QueryHostDepth(GLuint inputTexture) {
    return TextureIsFloat(inputTexture) || DrawFramebufferIsFloat() ? HostDepth::Float : HostDepth::Bits8;
}

bool TextureIsOpaque(GLuint texture) {
    if (texture == 0 || !glIsTexture(texture))
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A level without storage reports width 0 and alpha size 0.
    GLint width = 0, alpha = 0, swizzle = GL_ALPHA;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    // A swizzle decides what a read's alpha is: one always, or the format's (1 without an alpha channel).
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &swizzle);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return width > 0 && (swizzle == GL_ONE || (swizzle == GL_ALPHA && alpha == 0));
}
