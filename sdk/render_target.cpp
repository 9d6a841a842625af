#include "sdk/render_target.h"

#include "sdk/scoped.h"

namespace {

template <class Each>
void ForEach(std::initializer_list<ffglex::Framebuffer*> group, Each&& each) {
    for (ffglex::Framebuffer* target : group)
        each(*target);
}

template <class Each>
void ForEach(ffglex::Framebuffer* group, size_t count, Each&& each) {
    for (size_t i = 0; i < count; ++i)
        each(group[i]);
}

// New storage holds whatever the driver gives: many zero it, not all. A pass that still reads its previous
// result while warming up (the stabiliser's colour for nearly transparent pixels, a history, a particle state)
// would take that. glClearBuffer* leaves the host's clear colour alone; the scissor test and the colour mask
// apply to it as they apply to every pass of the frame.
void ClearToZero(const ffglex::Framebuffer& target) {
    ffglex::ScopedFBOBinding bindTarget(target.GetFBOHandle());
    if (target.Format() == GL_RGBA32UI) {
        const GLuint zero[4] = {0, 0, 0, 0};
        glClearBufferuiv(GL_COLOR, 0, zero);
    } else {
        const GLfloat zero[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, zero);
    }
}

template <class... Group>
bool Ensure(TargetSize size, GLenum format, bool* made, const Group&... group) {
    if (made)
        *made = false;
    bool kept = true;
    ForEach(group..., [&](const ffglex::Framebuffer& target) {
        kept = kept && target.IsValid() && target.Width() == size.width && target.Height() == size.height &&
               target.Format() == format;
    });
    if (kept)
        return true;
    ForEach(group..., [](ffglex::Framebuffer& target) { target.Release(); });
    bool allocated = true;
    ForEach(group..., [&](ffglex::Framebuffer& target) {
        allocated = allocated && target.Allocate(size.width, size.height, format);
    });
    if (!allocated) {
        ForEach(group..., [](ffglex::Framebuffer& target) { target.Release(); });
        return false;
    }
    ForEach(group..., [](const ffglex::Framebuffer& target) { ClearToZero(target); });
    if (made)
        *made = true;
    return true;
}

}  // namespace

bool EnsureTargets(std::initializer_list<ffglex::Framebuffer*> group, TargetSize size, GLenum format, bool* made) {
    return Ensure(size, format, made, group);
}

bool EnsureTargets(ffglex::Framebuffer* group, size_t count, TargetSize size, GLenum format, bool* made) {
    return Ensure(size, format, made, group, count);
}

void ReleaseTargets(std::initializer_list<ffglex::Framebuffer*> group) {
    ForEach(group, [](ffglex::Framebuffer& target) { target.Release(); });
}
