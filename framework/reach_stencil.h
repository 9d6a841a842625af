#pragma once
// The reach stencil: llvmpipe runs no fragment program on pixels that fail an early stencil test, whereas a group
// of pixels that all return at once, or that all skip a branch, still pays for the whole straight-line program.
// So the effect pass draws into a framebuffer of the stencil's own, with the target's colour texture attached
// (the host's, or the scaled output's or debris picture's) beside a stencil buffer only this instance owns. Mark
// passes give the pixels out of reach transparent black, what the effect program draws there, and stencil
// kOutOfReach, and the pixels whose inertia low-pass ends at zero kStill; the effect then draws where the stencil
// holds kMoving, and a build without the low-pass where it holds kStill: the same picture, to the bit (in a float
// target, but for values below FLT_MIN, which llvmpipe's rasteriser threads flush to zero in some tiles and not in
// others, with the stencil or without). The host's framebuffer and its stencil or depth buffers are never
// written; the stencil state the frame changes is put back.
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

class ReachStencil {
public:
    static constexpr int kMoving = 0;
    static constexpr int kOutOfReach = 1;
    static constexpr int kStill = 2;

    ReachStencil() = default;
    ReachStencil(const ReachStencil&) = delete;
    ReachStencil& operator=(const ReachStencil&) = delete;
    ~ReachStencil() = default;

    bool CreatePrograms();
    void Release();

    // The colour texture the framebuffer bound now draws into, when it is a framebuffer object that draws
    // into level 0 of one texture through its first draw buffer alone; 0 otherwise (the default framebuffer, a
    // renderbuffer, a layered or multisampled attachment), and the effect then draws without the stencil.
    static GLuint BoundColourTexture();

    // Attaches `colour` and a stencil of at least `extent` texels, binds that framebuffer with the stencil
    // cleared to kMoving and its test on. False, with nothing drawn and the binding as it was, when the
    // framebuffer cannot be made complete (or the stencil is forced off).
    bool Begin(GLuint colour, TargetSize extent);
    // Marks, from the reach field `reach` (analysis/reach_field.h), the pixels of the viewport set now whose
    // low-pass ends at zero (kStill), or those out of reach (kOutOfReach, drawn transparent black), over
    // whatever an earlier mark gave them.
    void Mark(const ffglex::ScreenQuad& quad, GLuint reach, bool still);
    // The draws that follow touch only the pixels whose stencil holds `value`.
    void DrawWhere(int value);
    // After the effect's draws: the stencil test off, the stencil state as it was, the texture detached. The
    // caller's binding scope puts its framebuffer back.
    void End();

    // Test seam: draw without the stencil (the effect program's own early return still acts).
    void ForceOff(bool off) { forcedOff = off; }
    bool ForcedOff() const { return forcedOff; }
    // Test seam: the stencil in the packed depth and stencil format from the start.
    void UsePackedForTest() { packed = true; }

private:
    bool EnsureStencil(TargetSize extent);

    ffglex::Shader markProgram;
    GLuint fbo = 0;
    GLuint stencil = 0;
    TargetSize stencilSize;
    // The buffer is depth and stencil in one (GL_DEPTH24_STENCIL8), on a driver that takes no stencil alone.
    bool packed = false;
    bool forcedOff = false;

    // The stencil state of the frame before Begin changed it.
    struct Saved {
        GLint func[2] = {}, ref[2] = {}, valueMask[2] = {}, writeMask[2] = {};
        GLint fail[2] = {}, depthFail[2] = {}, pass[2] = {};
        GLint clear = 0;
    } saved;
    bool active = false;
};
