#include "sdk/render_target.h"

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
