/*
 * Sorts the pixels of a colour texture into classes by stencil value, so that later draws can be
 * limited to one class. Begin puts the texture and a stencil renderbuffer on a private
 * framebuffer, saves the stencil state and clears to kMoving; Mark writes kOutOfReach or kStill,
 * DrawWhere admits one value to the draws after it, and End puts the stencil state back. The
 * active flag ties them together: after a Begin that failed, the other three do nothing. A
 * successful Begin leaves the private framebuffer bound and End does not rebind the earlier one,
 * so that is left to the caller.
 */
#include "framework/reach_stencil.h"

#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"
#include "sdk/shared_programs.h"

bool ReachStencil::CreatePrograms() {
    if (!ffglex::CompileInternalProgram(markProgram, {&kReachStencilGLSL}))
        return false;
    // A repeated call keeps the framebuffer it already has, since overwriting the name would leak
    // it.
    if (fbo == 0)
        glGenFramebuffers(1, &fbo);
    return fbo != 0;
}

void ReachStencil::Release() {
    markProgram.FreeGLResources();
    // In a context other than the one that made them, the numbers may be the host's own objects: forgotten.
    const bool forget = ffglex::ForgettingGLObjects();
    if (fbo != 0 && !forget)
        glDeleteFramebuffers(1, &fbo);
    if (stencil != 0 && !forget)
        glDeleteRenderbuffers(1, &stencil);
    // The names are zeroed whether or not they were deleted, so CreatePrograms and EnsureStencil
    // make new ones. Clearing packed lets the next context try the plain stencil format first.
    fbo = 0;
    stencil = 0;
    stencilSize = TargetSize{};
    packed = false;
    active = false;
}

// Returns the texture behind the bound draw framebuffer, or 0 where Begin could not stand in for
// that framebuffer. Begin attaches by name at level 0 and the passes write one output, so a second
// draw buffer, another mip level, a cube face or a later layer is turned down.
GLuint ReachStencil::BoundColourTexture() {
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    if (draw == 0)
        return 0;
    GLint buffer0 = GL_NONE, buffer1 = GL_NONE;
    glGetIntegerv(GL_DRAW_BUFFER0, &buffer0);
    glGetIntegerv(GL_DRAW_BUFFER1, &buffer1);
    if (buffer0 != GL_COLOR_ATTACHMENT0 || buffer1 != GL_NONE)
        return 0;
    GLint type = GL_NONE, name = 0, level = -1, face = 0, layered = GL_FALSE, layer = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // Checked before the queries below, because asking a renderbuffer or an empty attachment for
    // its texture level, face or layer is a GL error.
    if (type != GL_TEXTURE)
        return 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_LAYERED, &layered);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER, &layer);
    if (name <= 0 || level != 0 || face != 0 || layered != GL_FALSE || layer != 0)
        return 0;
    return static_cast<GLuint>(name);
}

// Grows only, so a frame at a size already seen allocates nothing.
bool ReachStencil::EnsureStencil(TargetSize extent) {
    if (extent.Empty())
        return false;
    if (stencil != 0 && extent.width <= stencilSize.width && extent.height <= stencilSize.height)
        return true;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // Each side grows on its own, so alternating shapes settle on one buffer: 1920 x 1080 followed
    // by 1080 x 1920 gives 1920 x 1920, which then serves both.
    const TargetSize wanted{extent.width > stencilSize.width ? extent.width : stencilSize.width,
                            extent.height > stencilSize.height ? extent.height : stencilSize.height};
    if (wanted.width > maxSize || wanted.height > maxSize)
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    if (stencil == 0)
        glGenRenderbuffers(1, &stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil);
    glRenderbufferStorage(GL_RENDERBUFFER, packed ? GL_DEPTH24_STENCIL8 : GL_STENCIL_INDEX8, wanted.width,
                          wanted.height);
    // Storage that could not be had leaves the buffer without a size (the host's error flags stay its own).
    GLint madeWidth = 0, madeHeight = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &madeWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &madeHeight);
    const bool ok = madeWidth == wanted.width && madeHeight == wanted.height;
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    // The earlier, smaller storage went when the new one was asked for, so the name is dropped and
    // the size zeroed; the next call starts from nothing.
    if (!ok) {
        glDeleteRenderbuffers(1, &stencil);
        stencil = 0;
        stencilSize = TargetSize{};
        return false;
    }
    stencilSize = wanted;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The attachment point has to match the format: a packed buffer serves depth and stencil
    // together, a plain one stencil alone.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, packed ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT,
                              GL_RENDERBUFFER, stencil);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return true;
}

bool ReachStencil::Begin(GLuint colour, TargetSize extent) {
    // EnsureStencil comes last because it allocates, and because it attaches its buffer to fbo,
    // which must exist by then.
    if (forcedOff || colour == 0 || fbo == 0 || !markProgram.IsReady() || !EnsureStencil(extent))
        return false;
    GLint previousDraw = 0, previousRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, colour, 0);
    // Some drivers take no stencil without depth: the packed format is made once instead, and kept.
    if (!packed && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_UNSUPPORTED) {
        // The buffer moves from the stencil point to the combined one, so the old attachment is
        // removed first.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        packed = true;
        const TargetSize had = stencilSize;
        // With the old size still recorded, EnsureStencil would find the buffer large enough and
        // return without changing its format.
        stencilSize = TargetSize{};
        if (!EnsureStencil(had))
            packed = false;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
        return false;
    }

    // Row 0 is the front face and row 1 the back. The columns must stay in the order of the
    // pointers in the loop below, which pairs them by index.
    const GLenum names[2][7] = {
        {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_WRITEMASK, GL_STENCIL_FAIL,
         GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS},
        {GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK, GL_STENCIL_BACK_WRITEMASK,
         GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS}};
    for (int f = 0; f < 2; ++f) {
        GLint* into[7] = {&saved.func[f], &saved.ref[f],       &saved.valueMask[f], &saved.writeMask[f],
                          &saved.fail[f], &saved.depthFail[f], &saved.pass[f]};
        for (int i = 0; i < 7; ++i)
            glGetIntegerv(names[f][i], into[i]);
    }
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &saved.clear);
    // Set only once the saved values are complete, since End writes them back whenever this is
    // true.
    active = true;

    glEnable(GL_STENCIL_TEST);
    // glClear obeys the stencil write mask, so a mask left partly closed would keep old marks. The
    // depth mask is opened below for the same reason.
    glStencilMask(0xFF);
    // Pixels that no Mark reaches keep this value, so kMoving is the class of everything left
    // over.
    glClearStencil(kMoving);
    // A packed buffer clears whole faster than its stencil alone; its depth is never tested.
    if (packed) {
        GLboolean depthMask = GL_TRUE;
        GLfloat depthClear = 1.0f;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClear);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(depthClear);
        glDepthMask(depthMask);
    } else {
        glClear(GL_STENCIL_BUFFER_BIT);
    }
    return true;
}

void ReachStencil::Mark(const ffglex::ScreenQuad& quad, GLuint reach, bool still) {
    if (!active)
        return;
    // DrawWhere closes the write mask, so it is opened again here; otherwise a Mark after a
    // DrawWhere would record nothing.
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, still ? kStill : kOutOfReach, 0xFF);
    // Each fragment the mark program does not discard writes the reference value, and a later Mark
    // overwrites an earlier one where both draw.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // The still pixels keep their colour: the draw without the low-pass gives it.
    if (still)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);

    GLint previousProgram = 0, previousUnit = 0, previousTexture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glUseProgram(markProgram.GetGLID());
    glBindTexture(GL_TEXTURE_2D, reach);
    markProgram.SetInt("reachTex", 0);
    markProgram.SetInt("still", still ? 1 : 0);
    quad.Draw();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glActiveTexture(static_cast<GLenum>(previousUnit));
    glUseProgram(static_cast<GLuint>(previousProgram));
    // The mask is opened fully, not put back from a saved value, so Mark expects all four channels
    // to be writable on entry.
    if (still)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Early stencil tests need a draw that writes no stencil.
void ReachStencil::DrawWhere(int value) {
    if (!active)
        return;
    glStencilFunc(GL_EQUAL, value, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(0);
}

void ReachStencil::End() {
    if (!active)
        return;
    // Cleared first, so a second End without a new Begin cannot write stale saved values over the
    // current state.
    active = false;
    glDisable(GL_STENCIL_TEST);
    const GLenum faces[2] = {GL_FRONT, GL_BACK};
    for (int f = 0; f < 2; ++f) {
        glStencilFuncSeparate(faces[f], static_cast<GLenum>(saved.func[f]), saved.ref[f],
                              static_cast<GLuint>(saved.valueMask[f]));
        glStencilOpSeparate(faces[f], static_cast<GLenum>(saved.fail[f]), static_cast<GLenum>(saved.depthFail[f]),
                            static_cast<GLenum>(saved.pass[f]));
        glStencilMaskSeparate(faces[f], static_cast<GLuint>(saved.writeMask[f]));
    }
    glClearStencil(saved.clear);
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // Detaching keeps the private framebuffer from holding on to the caller's texture between
    // frames. The call acts on whichever framebuffer is bound, so without the test it would strip
    // the colour attachment of a framebuffer the caller had bound in the meantime.
    if (static_cast<GLuint>(bound) == fbo)
        glFramebufferTexture(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0);
}
