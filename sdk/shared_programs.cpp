#include "sdk/shared_programs.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "sdk/lock.h"

namespace ffglex {
namespace {

// A context the module works in: its platform handle and the mark left in it.
struct ContextMark {
    const void* handle;
    GLuint marker;        // an empty program object of that context, labelled as the mark of `serial`
    uintptr_t serial;     // the identity handed out, never reused
    int holders;          // instances and shared entries of that context
};

struct Entry {
    uintptr_t context;    // serial of the context's mark
    std::string vertex;
    std::string fragment;
    GLuint program;
    int users;
    bool drawn;
};

// Only texts, counts and the names of objects each tied to the context it was made in.
struct Table {
    Lock lock;
    std::vector<ContextMark> marks;
    std::vector<Entry> entries;
    uintptr_t nextSerial = 1;
};

Table& TheTable() {
    static Table table;
    return table;
}

std::atomic<const void* (*)()> g_handleForTest{nullptr};
thread_local bool t_forgetting = false;

const void* Identity(uintptr_t serial) { return reinterpret_cast<const void*>(serial); }
uintptr_t Serial(const void* identity) { return reinterpret_cast<uintptr_t>(identity); }

// Object labels (GL 4.3, or GL_KHR_debug on older contexts) are what the marks are made of. A driver without
// them gives no way to tell one context from another that got its handle: there nothing is shared, as where the
// platform cannot name the current context.
bool LabelsAvailable() { return (GLEW_VERSION_4_3 || GLEW_KHR_debug) && glObjectLabel && glGetObjectLabel; }

// A label names this copy of the module (two copies loaded by one host keep two tables), the context's serial and
// what the object is, so that no other object, and no older mark of the module, reads back the same.
constexpr size_t kLabelSize = 96;
void Label(const char* what, uintptr_t serial, char (&text)[kLabelSize]) {
    std::snprintf(text, sizeof(text), "Orvi Tintward %s %p %" PRIuPTR, what, static_cast<const void*>(&TheTable()),
                  serial);
}
constexpr const char* kMarkLabel = "context mark";
constexpr const char* kProgramLabel = "shared program";

bool LabelReadsBack(GLuint program, const char* what, uintptr_t serial) {
    if (program == 0 || !glIsProgram(program))
        return false;
    char expected[kLabelSize];
    Label(what, serial, expected);
    char found[kLabelSize] = {};
    GLsizei length = 0;
    glGetObjectLabel(GL_PROGRAM, program, sizeof(found), &length, found);
    return std::strcmp(found, expected) == 0;
}

void SetLabel(GLuint program, const char* what, uintptr_t serial) {
    char text[kLabelSize];
    Label(what, serial, text);
    glObjectLabel(GL_PROGRAM, program, -1, text);
}

ContextMark* FindMark(Table& table, uintptr_t serial) {
    for (ContextMark& mark : table.marks)
        if (mark.serial == serial)
            return &mark;
    return nullptr;
}

// One holder of a mark fewer, with the table locked. Answers the marker to delete (when `current` says its
// context is the one current), 0 otherwise.
GLuint DropHolderLocked(Table& table, uintptr_t serial, uintptr_t current) {
    for (size_t i = 0; i < table.marks.size(); ++i) {
        ContextMark& mark = table.marks[i];
        if (mark.serial != serial || --mark.holders > 0)
            continue;
        const GLuint marker = serial == current ? mark.marker : 0;
        table.marks.erase(table.marks.begin() + static_cast<std::ptrdiff_t>(i));
        return marker;
    }
    return 0;
}

// The context behind a mark is gone: its entries and the mark are dropped, none of their names deleted.
void ForgetContext(uintptr_t serial) {
    Table& table = TheTable();
    ffglex::LockGuard hold(table.lock);
    for (size_t i = table.entries.size(); i-- > 0;)
        if (table.entries[i].context == serial)
            table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(i));
    for (size_t i = 0; i < table.marks.size(); ++i)
        if (table.marks[i].serial == serial) {
            table.marks.erase(table.marks.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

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

bool Matches(const Entry& entry, uintptr_t context, const ProgramTexts& texts) {
    return entry.context == context && Equal(entry.vertex, texts.vertex, texts.vertexCount) &&
           Equal(entry.fragment, texts.fragment, texts.fragmentCount);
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
// answers. Each lookup is made once; a library the function was found in stays open (one more reference) for as
// long as the module may call it.
GetCurrentContext Lookup(const char* symbol, const char* const* libraries) {
    if (void* found = dlsym(RTLD_DEFAULT, symbol))
        return reinterpret_cast<GetCurrentContext>(found);
    for (const char* const* library = libraries; *library; ++library)
        if (void* handle = dlopen(*library, RTLD_LAZY | RTLD_NOLOAD)) {
            if (void* found = dlsym(handle, symbol))
                return reinterpret_cast<GetCurrentContext>(found);
            dlclose(handle);
        }
    return nullptr;
}
#endif

const void* PlatformHandle() {
    if (const auto forTest = g_handleForTest.load())
        return forTest();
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

}  // namespace

const void* CurrentContextIdentity() {
    const void* handle = PlatformHandle();
    if (!handle)
        return nullptr;
    GLuint marker = 0;
    uintptr_t serial = 0;
    {
        Table& table = TheTable();
        ffglex::LockGuard hold(table.lock);
        for (const ContextMark& mark : table.marks)
            if (mark.handle == handle) {
                marker = mark.marker;
                serial = mark.serial;
                break;
            }
    }
    if (serial == 0)
        return nullptr;
    // The mark is an object of the context current on this thread, which no other thread uses meanwhile.
    if (LabelReadsBack(marker, kMarkLabel, serial))
        return Identity(serial);
    ForgetContext(serial);
    return nullptr;
}

bool HoldCurrentContext(const void** identity) {
    *identity = nullptr;
    if (!PlatformHandle() || !LabelsAvailable())
        return true;
    Table& table = TheTable();
    if (const void* known = CurrentContextIdentity()) {
        ffglex::LockGuard hold(table.lock);
        if (ContextMark* mark = FindMark(table, Serial(known))) {
            ++mark->holders;
            *identity = known;
            return true;
        }
    }
    uintptr_t serial = 0;
    {
        ffglex::LockGuard hold(table.lock);
        serial = table.nextSerial++;
    }
    // A program object, like the programs the instances share: it lives exactly as long as they may.
    const GLuint marker = glCreateProgram();
    if (marker == 0)
        return false;
    SetLabel(marker, kMarkLabel, serial);
    try {
        ffglex::LockGuard hold(table.lock);
        table.marks.push_back(ContextMark{PlatformHandle(), marker, serial, 1});
    } catch (const std::bad_alloc&) {
        glDeleteProgram(marker);
        return false;
    }
    *identity = Identity(serial);
    return true;
}

void LetGoOfContext(const void* identity) {
    if (!identity)
        return;
    const uintptr_t current = Serial(CurrentContextIdentity());
    GLuint marker = 0;
    {
        Table& table = TheTable();
        ffglex::LockGuard hold(table.lock);
        marker = DropHolderLocked(table, Serial(identity), current);
    }
    if (marker != 0)
        glDeleteProgram(marker);
}

GLuint AcquireSharedProgram(const ProgramTexts& texts, bool* drawn) {
    const uintptr_t context = Serial(CurrentContextIdentity());
    if (context == 0)
        return 0;
    Table& table = TheTable();
    GLuint program = 0;
    {
        ffglex::LockGuard hold(table.lock);
        for (const Entry& entry : table.entries)
            if (Matches(entry, context, texts)) {
                program = entry.program;
                break;
            }
    }
    if (program == 0)
        return 0;
    const bool ours = LabelReadsBack(program, kProgramLabel, context);
    GLuint markerToDelete = 0;
    {
        ffglex::LockGuard hold(table.lock);
        for (size_t i = 0; i < table.entries.size(); ++i) {
            Entry& entry = table.entries[i];
            if (entry.context != context || entry.program != program)
                continue;
            if (!ours) {
                // The name no longer holds the program the module made (something deleted it, and the number
                // went to another object): the entry is dropped and its users forget the name at their end.
                table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(i));
                markerToDelete = DropHolderLocked(table, context, context);
                break;
            }
            ++entry.users;
            if (drawn)
                *drawn = entry.drawn;
            return program;
        }
    }
    if (markerToDelete != 0)
        glDeleteProgram(markerToDelete);
    return 0;
}

bool OfferSharedProgram(const ProgramTexts& texts, GLuint program) noexcept {
    if (program == 0)
        return false;
    // The entry holds the context's mark: it stays while any program shared under it does.
    const void* identity = nullptr;
    if (!HoldCurrentContext(&identity) || !identity)
        return false;
    const uintptr_t context = Serial(identity);
    Table& table = TheTable();
    bool offered = false;
    try {
        ffglex::LockGuard hold(table.lock);
        bool known = false;
        for (const Entry& entry : table.entries)
            known = known || Matches(entry, context, texts);
        if (!known && FindMark(table, context)) {
            table.entries.push_back(Entry{context, Join(texts.vertex, texts.vertexCount),
                                          Join(texts.fragment, texts.fragmentCount), program, 1, false});
            offered = true;
        }
    } catch (const std::bad_alloc&) {
        offered = false;
    }
    if (!offered) {
        LetGoOfContext(identity);
        return false;
    }
    // The label tells the program apart from any other object that may get its number later.
    SetLabel(program, kProgramLabel, context);
    return true;
}

void ReleaseSharedProgram(GLuint program, const void* context) {
    if (!context)
        return;
    const uintptr_t serial = Serial(context);
    const uintptr_t current = Serial(CurrentContextIdentity());
    GLuint programToDelete = 0;
    GLuint markerToDelete = 0;
    {
        Table& table = TheTable();
        ffglex::LockGuard hold(table.lock);
        for (size_t i = 0; i < table.entries.size(); ++i) {
            Entry& entry = table.entries[i];
            if (entry.context != serial || entry.program != program)
                continue;
            if (--entry.users > 0)
                return;
            table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(i));
            programToDelete = serial == current ? program : 0;
            markerToDelete = DropHolderLocked(table, serial, current);
            break;
        }
    }
    if (programToDelete != 0)
        glDeleteProgram(programToDelete);
    if (markerToDelete != 0)
        glDeleteProgram(markerToDelete);
}

void MarkSharedProgramDrawn(GLuint program, const void* context) {
    Table& table = TheTable();
    ffglex::LockGuard hold(table.lock);
    for (Entry& entry : table.entries)
        if (entry.context == Serial(context) && entry.program == program)
            entry.drawn = true;
}

size_t SharedProgramCount() {
    const uintptr_t context = Serial(CurrentContextIdentity());
    if (context == 0)
        return 0;
    Table& table = TheTable();
    ffglex::LockGuard hold(table.lock);
    size_t count = 0;
    for (const Entry& entry : table.entries)
        count += entry.context == context ? 1 : 0;
    return count;
}

void SetContextIdentityForTest(const void* (*identity)()) { g_handleForTest.store(identity); }

bool ForgettingGLObjects() { return t_forgetting; }

ScopedForgetGLObjects::ScopedForgetGLObjects(bool forget) : previous(t_forgetting) { t_forgetting = previous || forget; }

ScopedForgetGLObjects::~ScopedForgetGLObjects() { t_forgetting = previous; }

}  // namespace ffglex
