/*
 * Turns vertex and fragment GLSL into a linked program and sets its uniforms by name. The Compile
 * overloads lead to Build, which waits for the result; StartBuild, AdvanceBuild and FinishBuild do
 * the same work in steps, keeping stages and texts in pending members between calls. Both routes
 * free what the instance held, show the texts to the observer and ask for a shared program before
 * compiling one and offering it for sharing. Failures are logged with the source. FreeGLResources
 * must run before destruction, which only asserts that no program is left.
 */
#include "sdk/shader.h"

#include <cassert>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "sdk/log.h"

namespace ffglex {
namespace {

Shader::CompileObserver g_observer = nullptr;
void* g_observerUser = nullptr;

// The most files a stage is made of: the version line, a few shared pieces and the program's own text.
constexpr size_t kMaxFiles = 8;

// The length GL reports counts the terminating zero: a log of 3 characters gives 4, and the final
// resize cuts it back to 3. A length of 0 still gets a one-byte buffer, so the result is an empty
// string.
std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, &log[0]);
    else
        glGetShaderInfoLog(object, length, nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    return log;
}

// Owns a shader or program name for the length of Compile, so that an early return or an allocation refused
// while the log is built never leaves an object behind in the host's context.
class ScopedObject {
public:
    ScopedObject(GLuint objectName, bool isProgram) : name(objectName), program(isProgram) {}
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;
    ~ScopedObject() {
        if (name != 0)
            program ? glDeleteProgram(name) : glDeleteShader(name);
    }
    GLuint Get() const { return name; }
    GLuint Release() {
        const GLuint kept = name;
        name = 0;
        return kept;
    }

private:
    GLuint name;
    bool program;
};

// Existing pieces are returned as they are; files or plain text are first put into scratch. The
// result may therefore refer to scratch and must not outlive it.
const ShaderSource& PiecesOf(const Shader::StageText& stage, ShaderSource& scratch) {
    if (stage.pieces)
        return *stage.pieces;
    if (stage.files) {
        scratch = ShaderSource();
        for (size_t i = 0; i < stage.fileCount; ++i)
            scratch.Add(*stage.files[i]);
        return scratch;
    }
    scratch = ShaderSource(stage.text, stage.name ? stage.name : ShaderSource::kUnnamedPiece);
    return scratch;
}

// One log message: the driver's words with its line references mapped, its own text when that differs, then
// the source that failed, numbered, so the line can be read without rebuilding the text by hand.
std::string FailureReport(const char* prefix, const std::string& driverMessage,
                          std::initializer_list<std::pair<const char*, const Shader::StageText*>> stages) {
    // Line references are mapped into the first stage: the failing one, or the fragment stage of a link.
    std::string listings;
    std::string mapped;
    bool first = true;
    for (const auto& stage : stages) {
        ShaderSource scratch;
        const ShaderSource& pieces = PiecesOf(*stage.second, scratch);
        if (first)
            mapped = MapLineReferences(driverMessage, pieces);
        first = false;
        listings += std::string(stage.first) + "\n" + pieces.Listing();
    }
    std::string report = prefix + mapped;
    if (!report.empty() && report.back() != '\n')
        report += '\n';
    if (mapped != driverMessage) {
        report += "Driver message: " + driverMessage;
        if (report.back() != '\n')
            report += '\n';
    }
    return report + listings;
}

// Files go to GL as separate strings, which it joins in order; null lengths make it read each up
// to its terminating zero. fileCount must not exceed kMaxFiles.
bool CompileStage(GLuint shader, const Shader::StageText& stage, const char* prefix, const char* title) {
    if (stage.files) {
        const char* texts[kMaxFiles];
        for (size_t i = 0; i < stage.fileCount; ++i)
            texts[i] = stage.files[i]->text ? stage.files[i]->text : "";
        glShaderSource(shader, static_cast<GLsizei>(stage.fileCount), texts, nullptr);
    } else {
        glShaderSource(shader, 1, &stage.text, nullptr);
    }
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        Log(FailureReport(prefix, InfoLog(shader, false), {{title, &stage}}));
        return false;
    }
    return true;
}

}  // namespace

Shader::~Shader() { assert(program == 0 && pendingProgram == 0); }

bool Shader::Compile(const ShaderSource& vertexSource, const ShaderSource& fragmentSource) {
    return Build({vertexSource.Text().c_str(), &vertexSource, nullptr},
                 {fragmentSource.Text().c_str(), &fragmentSource, nullptr});
}

bool Shader::Compile(const GLSLFile& vertexFile, const GLSLFile& fragmentFile) {
    return Build({vertexFile.text ? vertexFile.text : "", nullptr, vertexFile.name},
                 {fragmentFile.text ? fragmentFile.text : "", nullptr, fragmentFile.name});
}

bool Shader::Compile(const std::string& vertexSource, const std::string& fragmentSource) {
    return Build({vertexSource.c_str(), nullptr, ShaderSource::kUnnamedPiece},
                 {fragmentSource.c_str(), nullptr, ShaderSource::kUnnamedPiece});
}

// A count of 0, or one above kMaxFiles such as 9, which would overrun the fixed arrays used later,
// is refused before Build runs. The program held until then stays in place, whereas a failed Build
// leaves none.
bool Shader::Compile(const GLSLFile& vertexFile, const GLSLFile* const* fragmentFiles, size_t fragmentFileCount) {
    if (fragmentFileCount == 0 || fragmentFileCount > kMaxFiles)
        return false;
    return Build({vertexFile.text ? vertexFile.text : "", nullptr, vertexFile.name},
                 {"", nullptr, nullptr, fragmentFiles, fragmentFileCount});
}

// Changes nothing when no shared program is found. Otherwise the context identity is kept beside
// the name, because the name alone does not tell which context it belongs to when it is marked or
// released later.
bool Shader::AdoptShared(const ProgramTexts& texts) {
    bool wasDrawn = false;
    const GLuint found = AcquireSharedProgram(texts, &wasDrawn);
    if (found == 0)
        return false;
    program = found;
    shared = true;
    sharedContext = CurrentContextIdentity();
    drawn = wasDrawn;
    return true;
}

void Shader::StartBuild(const ShaderSource& vertexSource, const ShaderSource& fragmentSource) {
    FreeGLResources();
    if (g_observer)
        g_observer(vertexSource, fragmentSource, g_observerUser);
    const char* vertexText = vertexSource.Text().c_str();
    const char* fragmentText = fragmentSource.Text().c_str();
    if (AdoptShared(ProgramTexts{&vertexText, 1, &fragmentText, 1})) {
        buildState = BuildState::kReady;
        return;
    }
    // The sources are copied because FinishBuild needs the texts for its reports and for the
    // sharing offer, when the caller's may be gone. The pointers are then taken anew from the
    // copies.
    pendingVertexSource = vertexSource;
    pendingFragmentSource = fragmentSource;
    vertexText = pendingVertexSource.Text().c_str();
    fragmentText = pendingFragmentSource.Text().c_str();
    pendingVertex = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(pendingVertex, 1, &vertexText, nullptr);
    glCompileShader(pendingVertex);
    pendingFragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(pendingFragment, 1, &fragmentText, nullptr);
    glCompileShader(pendingFragment);
    buildState = BuildState::kPending;
}

void Shader::AdvanceBuild() {
    if (!NeedsStep())
        return;
    // Linking stages still being compiled is allowed: the driver finishes them first, in its own time.
    pendingProgram = glCreateProgram();
    glAttachShader(pendingProgram, pendingVertex);
    glAttachShader(pendingProgram, pendingFragment);
    // Attribute locations take effect only at link time, so they are bound before it. ScreenQuad
    // feeds position to 0 and uv to 1.
    glBindAttribLocation(pendingProgram, 0, "vPosition");
    glBindAttribLocation(pendingProgram, 1, "vUV");
    glLinkProgram(pendingProgram);
}

// Once the build is settled, further calls just return the stored state. Without wait, a build
// whose link was not started by AdvanceBuild stays pending.
Shader::BuildState Shader::FinishBuild(bool wait) {
    if (buildState != BuildState::kPending)
        return buildState;
    if (NeedsStep()) {
        if (!wait)
            return buildState;
        AdvanceBuild();
    }
    // Only these extensions allow polling without blocking, and both use the same enum value.
    // Without them the status queries below may block until the driver is done, even when wait is
    // false.
    if (!wait && (GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile)) {
        GLint done = GL_TRUE;
        glGetProgramiv(pendingProgram, GL_COMPLETION_STATUS_KHR, &done);
        if (done != GL_TRUE)
            return buildState;
    }
    const StageText vertex{pendingVertexSource.Text().c_str(), &pendingVertexSource, nullptr};
    const StageText fragment{pendingFragmentSource.Text().c_str(), &pendingFragmentSource, nullptr};
    // One flag runs through vertex, fragment and link checks, each made only if the one before
    // passed. A broken fragment stage is thus reported with its own log, not with the link failure
    // it causes, and GL_TRUE at the end means all three passed.
    GLint ok = GL_FALSE;
    glGetShaderiv(pendingVertex, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        Log(FailureReport("Vertex Shader error: ", InfoLog(pendingVertex, false), {{"Vertex source:", &vertex}}));
    } else {
        glGetShaderiv(pendingFragment, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            Log(FailureReport("Fragment Shader error: ", InfoLog(pendingFragment, false),
                              {{"Fragment source:", &fragment}}));
        } else {
            glGetProgramiv(pendingProgram, GL_LINK_STATUS, &ok);
            if (ok != GL_TRUE)
                Log(FailureReport("Fragment Shader error: ", InfoLog(pendingProgram, true),
                                  {{"Fragment source:", &fragment}, {"Vertex source:", &vertex}}));
        }
    }
    if (ok == GL_TRUE) {
        // The name has to leave pendingProgram before ReleasePending runs, which deletes whatever
        // is still there. With it moved, the stages are detached from program instead.
        program = pendingProgram;
        pendingProgram = 0;
        // Offered while the texts are still held: ReleasePending lets them go.
        const char* vertexText = vertex.text;
        const char* fragmentText = fragment.text;
        shared = OfferSharedProgram(ProgramTexts{&vertexText, 1, &fragmentText, 1}, program);
        sharedContext = shared ? CurrentContextIdentity() : nullptr;
    }
    ReleasePending();
    buildState = ok == GL_TRUE ? BuildState::kReady : BuildState::kFailed;
    return buildState;
}

void Shader::ReleasePending() {
    if (ForgettingGLObjects()) {
        // Not this context's names: dropped, not deleted (see ScopedForgetGLObjects).
    } else if (pendingProgram != 0) {
        glDeleteProgram(pendingProgram);
    } else if (program != 0 && pendingVertex != 0) {
        // A finished build keeps its program; the stages it was linked from go.
        glDetachShader(program, pendingVertex);
        glDetachShader(program, pendingFragment);
    }
    // glDeleteShader only flags a shader that is still attached, so the program is deleted or the
    // stages detached before this.
    if (pendingVertex != 0 && !ForgettingGLObjects())
        glDeleteShader(pendingVertex);
    if (pendingFragment != 0 && !ForgettingGLObjects())
        glDeleteShader(pendingFragment);
    pendingProgram = 0;
    pendingVertex = 0;
    pendingFragment = 0;
    pendingVertexSource = ShaderSource();
    pendingFragmentSource = ShaderSource();
}

void Shader::SetCompileObserver(CompileObserver observer, void* user) {
    g_observer = observer;
    g_observerUser = user;
}

// The old program is freed before anything is tried, so a failure leaves the instance without one.
// The observer runs ahead of the shared lookup and so also sees texts that need no compiling.
// buildState stays kNone, as it follows only the stepped route.
bool Shader::Build(const StageText& vertex, const StageText& fragment) {
    FreeGLResources();
    if (g_observer) {
        ShaderSource vertexScratch, fragmentScratch;
        g_observer(PiecesOf(vertex, vertexScratch), PiecesOf(fragment, fragmentScratch), g_observerUser);
    }
    const char* fragmentParts[kMaxFiles];
    size_t fragmentCount = 1;
    if (fragment.files) {
        for (size_t i = 0; i < fragment.fileCount; ++i)
            fragmentParts[i] = fragment.files[i]->text ? fragment.files[i]->text : "";
        fragmentCount = fragment.fileCount;
    } else {
        fragmentParts[0] = fragment.text;
    }
    const ProgramTexts texts{&vertex.text, 1, fragmentParts, fragmentCount};
    if (AdoptShared(texts))
        return true;
    ScopedObject vs(glCreateShader(GL_VERTEX_SHADER), false);
    if (!CompileStage(vs.Get(), vertex, "Vertex Shader error: ", "Vertex source:"))
        return false;
    ScopedObject fs(glCreateShader(GL_FRAGMENT_SHADER), false);
    if (!CompileStage(fs.Get(), fragment, "Fragment Shader error: ", "Fragment source:"))
        return false;
    ScopedObject linked(glCreateProgram(), true);
    glAttachShader(linked.Get(), vs.Get());
    glAttachShader(linked.Get(), fs.Get());
    glBindAttribLocation(linked.Get(), 0, "vPosition");
    glBindAttribLocation(linked.Get(), 1, "vUV");
    glLinkProgram(linked.Get());
    // Detached whether or not the link worked, so that the stages are really freed when vs and fs
    // go out of scope.
    glDetachShader(linked.Get(), vs.Get());
    glDetachShader(linked.Get(), fs.Get());
    GLint ok = GL_FALSE;
    glGetProgramiv(linked.Get(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        // A link error concerns both stages and rarely names a line: both texts are shown.
        Log(FailureReport("Fragment Shader error: ", InfoLog(linked.Get(), true),
                          {{"Fragment source:", &fragment}, {"Vertex source:", &vertex}}));
        return false;
    }
    program = linked.Release();
    // An accepted offer means the program must later go back through ReleaseSharedProgram with the
    // context noted here; otherwise this instance deletes it itself.
    shared = OfferSharedProgram(texts, program);
    sharedContext = shared ? CurrentContextIdentity() : nullptr;
    return true;
}

// Can be called repeatedly, since zeroed names are skipped. The location cache is emptied too,
// because uniform locations hold only for the program they were queried from.
void Shader::FreeGLResources() {
    ReleasePending();
    buildState = BuildState::kNone;
    // A shared program is deleted by its last user, and only in its own context; one of this instance's own
    // only while no foreign teardown forgets it.
    if (program != 0 && shared)
        ReleaseSharedProgram(program, sharedContext);
    else if (program != 0 && !ForgettingGLObjects())
        glDeleteProgram(program);
    program = 0;
    shared = false;
    sharedContext = nullptr;
    drawn = false;
    locations.clear();
}

// Reports a shared program at most once: later calls stop at drawn, which AdoptShared may already
// have set.
void Shader::MarkDrawn() {
    if (drawn || program == 0)
        return;
    drawn = true;
    if (shared)
        MarkSharedProgramDrawn(program, sharedContext);
}

// Returns -1 without a program and caches nothing then. A name the program lacks is cached with
// -1, so GL is not asked for it again until FreeGLResources.
GLint Shader::FindUniform(const char* name) {
    if (program == 0)
        return -1;
    // Callers pass the same literal or parameter name every frame: its address finds the entry without
    // comparing every cached name. The text is still checked, since an address alone may have been reused.
    for (const CachedUniform& entry : locations)
        if (entry.address == name && entry.name == name)
            return entry.location;
    for (CachedUniform& entry : locations)
        if (entry.name == name) {
            // The entry takes the newest address, so the next call with the same pointer is found
            // by the first loop.
            entry.address = name;
            return entry.location;
        }
    GLint location = glGetUniformLocation(program, name);
    locations.push_back(CachedUniform{name, name, location});
    return location;
}

// glUniform calls write to the program in use, not to the one searched here, so the caller must
// bind this program first. Location 0 is valid; a negative one drops the value.
void Shader::Set(const char* name, float value) {
    GLint location = FindUniform(name);
    if (location >= 0)
        glUniform1f(location, value);
}

void Shader::Set(const char* name, float x, float y) {
    GLint location = FindUniform(name);
    if (location >= 0)
        glUniform2f(location, x, y);
}

void Shader::Set(const char* name, float x, float y, float z, float w) {
    GLint location = FindUniform(name);
    if (location >= 0)
        glUniform4f(location, x, y, z, w);
}

// Sampler uniforms need this integer form, with the texture unit as value; glUniform1f on them is
// a GL error and leaves them unchanged.
void Shader::SetInt(const char* name, int value) {
    GLint location = FindUniform(name);
    if (location >= 0)
        glUniform1i(location, value);
}

void Shader::SetInt(const char* name, int x, int y) {
    GLint location = FindUniform(name);
    if (location >= 0)
        glUniform2i(location, x, y);
}

}  // namespace ffglex
