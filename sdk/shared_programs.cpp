#include "sdk/shared_programs.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ffglex {
namespace {

struct Entry {
    const void* context;
    std::string vertex;
    std::string fragment;
    GLuint program;
    int users;
    bool drawn;
};

// Only texts, counts and the names of programs each tied to the context it was made in.
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

const void* (*g_identityForTest)() = nullptr;

// Whether the concatenated parts equal the text, without building the concatenation.
bool Equal(const std::string& text, const char* const* parts, size_t count) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const char* part = parts[i] ? parts[i] : "";
        const size_t length = std::strlen(part);
        if (at + length > text.size() || text.compare(at, length, part) != 0)
            return false;
        at += length;
    }
    return at == text.size();
}

std::string Join(const char* const* parts, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += parts[i] ? parts[i] : "";
    return text;
}

#if !defined(_WIN32)
using GetCurrentContext = void* (*)();

// The host may have made its context with EGL or GLX, and may have loaded either library privately: both are
// asked, from the global scope and from the library itself if it is loaded, and the one with a current context
// answers. Each lookup is made once.
GetCurrentContext Lookup(const char* symbol, const char* const* libraries) {
    if (void* found = dlsym(RTLD_DEFAULT, symbol))
        return reinterpret_cast<GetCurrentContext>(found);
    for (const char* const* library = libraries; *library; ++library)
        if (void* handle = dlopen(*library, RTLD_LAZY | RTLD_NOLOAD)) {
            void* found = dlsym(handle, symbol);
            dlclose(handle);
            if (found)
                return reinterpret_cast<GetCurrentContext>(found);
        }
    return nullptr;
}
#endif

}  // namespace

const void* CurrentContextIdentity() {
    if (g_identityForTest)
        return g_identityForTest();
#if defined(_WIN32)
    return wglGetCurrentContext();
#else
    static const char* const kEGL[] = {"libEGL.so.1", "libEGL.so", nullptr};
    static const char* const kGLX[] = {"libGLX.so.0", "libGL.so.1", nullptr};
    static const GetCurrentContext egl = Lookup("eglGetCurrentContext", kEGL);
    static const GetCurrentContext glx = Lookup("glXGetCurrentContext", kGLX);
    if (egl)
        if (const void* context = egl())
            return context;
    return glx ? glx() : nullptr;
#endif
}

GLuint AcquireSharedProgram(const ProgramTexts& texts, bool* drawn) {
    const void* context = CurrentContextIdentity();
    if (!context)
        return 0;
    std::vector<Entry>& entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        if (entry.context != context || !Equal(entry.vertex, texts.vertex, texts.vertexCount) ||
            !Equal(entry.fragment, texts.fragment, texts.fragmentCount))
            continue;
        // A host that destroyed a context with instances still in it, and made one that got the same handle,
        // finds the old entries: their names mean nothing now, so they are forgotten, not handed out.
        if (!glIsProgram(entry.program)) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            return 0;
        }
        ++entry.users;
        if (drawn)
            *drawn = entry.drawn;
        return entry.program;
    }
    return 0;
}

bool OfferSharedProgram(const ProgramTexts& texts, GLuint program) noexcept {
    const void* context = CurrentContextIdentity();
    if (!context || program == 0)
        return false;
    try {
        for (const Entry& entry : Entries())
            if (entry.context == context && Equal(entry.vertex, texts.vertex, texts.vertexCount) &&
                Equal(entry.fragment, texts.fragment, texts.fragmentCount))
                return false;
        Entries().push_back(Entry{context, Join(texts.vertex, texts.vertexCount),
                                  Join(texts.fragment, texts.fragmentCount), program, 1, false});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReleaseSharedProgram(GLuint program, const void* context) {
    std::vector<Entry>& entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].context != context || entries[i].program != program)
            continue;
        if (--entries[i].users == 0) {
            glDeleteProgram(program);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return true;
    }
    return false;
}

void MarkSharedProgramDrawn(GLuint program, const void* context) {
    for (Entry& entry : Entries())
        if (entry.context == context && entry.program == program)
            entry.drawn = true;
}

size_t SharedProgramCount() {
    const void* context = CurrentContextIdentity();
    size_t count = 0;
    for (const Entry& entry : Entries())
        count += entry.context == context ? 1 : 0;
    return count;
}

void SetContextIdentityForTest(const void* (*identity)()) { g_identityForTest = identity; }

}  // namespace ffglex
