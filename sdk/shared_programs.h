#pragma once
// Programs shared by the instances on one GL context. A VJ puts the same effect on many clips, and every
// instance would compile the same texts again; worse, a driver that generates a program's machine code at its
// first draw (llvmpipe always, many GPU drivers for some state) keeps that code with the program object, so a
// program binary would still leave every new instance to pay the code generation in its first frame. Sharing
// the program object itself spares both.
//
// GL names mean something only in the context that made them (and its share group), and a host may run
// instances in several unshared contexts: every entry is keyed by the identity of the context current when it
// was made, and only a lookup from that same context finds it. Where the platform cannot tell which context is
// current, nothing is shared. Entries are counted: the last instance that lets go deletes the program.
//
// A context's handle alone is no identity: a host may destroy a context with instances still in it, and the
// platform hands the same handle value to the next context made (WGL recycles them, EGL's allocator often
// does). So the module leaves a mark in each context it works in: an empty program object whose object label
// names this module and the mark's serial (a program, like the shared ones, so that it lives exactly as long as
// the instances of that context). A context is the one an identity was made in only while the handle matches and
// the mark's label reads back; each shared program carries a label of its own, so an entry is handed out only
// when its program is still the one the module made. A mark that does not read back means the context is gone:
// its entries are forgotten, never deleted (their names may be the new context's own objects). A driver without
// object labels (GL 4.3 or GL_KHR_debug) leaves no way to tell, and nothing is shared there.
//
// Hosts render on several threads, each with its own context: the table is read and changed under a lock held
// only for the table work, never over a compile or a draw. GL calls are made outside it, and only in the
// context current on the calling thread.
//
// Uniforms are program state, so a shared program carries the values the last instance set: every pass sets
// every uniform it reads before each draw (as the passes do), never relying on a value left from its own
// earlier frame.
#include <cstddef>

#include "sdk/gl.h"

namespace ffglex {

// A program's texts as the driver gets them: each stage is a list of strings concatenated.
struct ProgramTexts {
    const char* const* vertex;
    size_t vertexCount;
    const char* const* fragment;
    size_t fragmentCount;
};

// The identity of the context current on this thread (see above), or null where the platform cannot tell,
// where no context is current, or where the module has left no mark in it. Identities are never reused within
// the process, so an identity that differs from an instance's own proves the context is another one.
const void* CurrentContextIdentity();

// Holds the current context's identity for an instance's life, leaving the mark in the context first when it
// has none. `identity` is null where the platform cannot tell the context. False only when the table could not
// grow (memory refused): nothing was made then.
bool HoldCurrentContext(const void** identity);
// One holder fewer; the last deletes the mark when its context is current, else forgets it.
void LetGoOfContext(const void* identity);

// The program made from these texts in the current context, with one more user; 0 when there is none.
// `drawn` (may be null) says whether any user has drawn with it yet.
GLuint AcquireSharedProgram(const ProgramTexts& texts, bool* drawn);
// Makes a program just linked from these texts the one later instances on this context get; the caller is
// its first user. False when it cannot be offered (no context identity, memory refused): the caller then
// keeps the program to itself.
bool OfferSharedProgram(const ProgramTexts& texts, GLuint program) noexcept;
// One user fewer. `context` is the identity the program was acquired or offered under (CurrentContextIdentity
// then). The last user deletes the program when that context is current; in any other context, or when the
// context is gone, the program is forgotten: a name is never deleted in a context that did not make it.
void ReleaseSharedProgram(GLuint program, const void* context);
void MarkSharedProgramDrawn(GLuint program, const void* context);

// Programs held for the current context, for tests.
size_t SharedProgramCount();

// Test seam: answers the platform's context handle in place of the platform (null restores the platform's
// answer), so a test can give two contexts the same handle as a host's platform may.
void SetContextIdentityForTest(const void* (*identity)());

// While an instance is torn down with a context current that is not the one it was made in (a host fault, but
// shutdown paths do it), its GL names mean nothing here or name the host's own objects: every object owner
// asks this before deleting, and forgets the name instead while it answers true. Per thread, since another
// render thread may be tearing its own instance down in its own context at the same time.
bool ForgettingGLObjects();
class ScopedForgetGLObjects {
public:
    explicit ScopedForgetGLObjects(bool forget);
    ~ScopedForgetGLObjects();
    ScopedForgetGLObjects(const ScopedForgetGLObjects&) = delete;
    ScopedForgetGLObjects& operator=(const ScopedForgetGLObjects&) = delete;

private:
    bool previous;
};

}  // namespace ffglex
