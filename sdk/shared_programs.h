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

// The platform's handle of the context current on this thread, or null where none can be found.
const void* CurrentContextIdentity();

// The program made from these texts in the current context, with one more user; 0 when there is none.
// `drawn` (may be null) says whether any user has drawn with it yet. Allocates nothing.
GLuint AcquireSharedProgram(const ProgramTexts& texts, bool* drawn);
// Makes a program just linked from these texts the one later instances on this context get; the caller is
// its first user. False when it cannot be offered (no context identity, memory refused): the caller then
// keeps the program to itself.
bool OfferSharedProgram(const ProgramTexts& texts, GLuint program) noexcept;
// One user fewer; the last deletes the program. `context` is the identity the program was acquired or offered
// under (CurrentContextIdentity then): a host may tear an instance down with another context of the share
// group current. False when that context's cache does not hold it.
bool ReleaseSharedProgram(GLuint program, const void* context);
void MarkSharedProgramDrawn(GLuint program, const void* context);

// Programs held for the current context, for tests.
size_t SharedProgramCount();

// Test seam: answers the context identity in place of the platform (null restores the platform's answer).
void SetContextIdentityForTest(const void* (*identity)());

}  // namespace ffglex
