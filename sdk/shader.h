#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "sdk/gl.h"
#include "sdk/shader_source.h"
#include "sdk/shared_programs.h"

namespace ffglex {

// The host-thread time a frame may give to building programs. A step that takes longer (a compile or link
// the driver runs on the calling thread) closes it for the frame, so such steps come one per frame; a step that
// returns at once (the driver took it to its own threads) leaves it open. A program's first draw, where many
// drivers (llvmpipe always) generate its machine code, closes it too.
class BuildBudget {
public:
    static constexpr double kMilliseconds = 2.0;
    explicit BuildBudget(double milliseconds = kMilliseconds) : limitMs(milliseconds) {}
    bool Available() const { return !closed && spentMs < limitMs; }
    // Runs one step when the budget is open, and counts its time; false (nothing run) when it is spent.
    template <class Step>
    bool Spend(Step&& step) {
        if (!Available())
            return false;
        const auto start = std::chrono::steady_clock::now();
        step();
        spentMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return true;
    }
    // Takes what is left, for a step that is not timed here (a first draw, made later in the frame).
    bool Take() {
        const bool open = Available();
        closed = true;
        return open;
    }

private:
    double limitMs;
    double spentMs = 0.0;
    bool closed = false;
};

// A linked program. Uniform locations are looked up once per name and cached; values are set by name
// on the program that is currently bound. A name the program does not declare is ignored.
class Shader {
public:
    Shader() = default;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    ~Shader();

    // Compiles and links; on failure frees what it made and logs one message: the stage prefix, the driver's
    // message with its line references mapped to the pieces' files and lines, and the failing source numbered.
    bool Compile(const ShaderSource& vertexSource, const ShaderSource& fragmentSource);
    // The same for texts of one piece each; nothing is allocated unless the program fails.
    bool Compile(const GLSLFile& vertexFile, const GLSLFile& fragmentFile);
    bool Compile(const std::string& vertexSource, const std::string& fragmentSource);
    // A fragment stage of several files handed to the driver as they are, one string each, so a program made
    // of shared pieces allocates nothing either unless it fails.
    bool Compile(const GLSLFile& vertexFile, const GLSLFile* const* fragmentFiles, size_t fragmentFileCount);
    void FreeGLResources();

    // A build spread over frames, that may finish in the driver's own threads (GL_KHR_parallel_shader_compile):
    // StartBuild hands both stages to the compiler (or finds the program these texts made before in this
    // context, ready at once), AdvanceBuild links them on a later call, and FinishBuild answers whether the
    // program is ready, still being built (only when it may not wait and the driver says so) or failed, logged
    // as Compile logs a failure. Nothing before the answer asks the driver for a result, so no step waits for
    // the compiler where the driver compiles in the background.
    enum class BuildState { kNone, kPending, kReady, kFailed };
    void StartBuild(const ShaderSource& vertexSource, const ShaderSource& fragmentSource);
    // The build waits for a step only the caller can take: its link.
    bool NeedsStep() const { return buildState == BuildState::kPending && pendingProgram == 0; }
    void AdvanceBuild();
    BuildState FinishBuild(bool wait);
    BuildState State() const { return buildState; }
    // Whether the program has drawn once, by this instance or by another sharing it: its first draw is where a
    // driver may generate its machine code.
    bool Drawn() const { return drawn; }
    void MarkDrawn();

    bool IsReady() const { return program != 0; }
    GLuint GetGLID() const { return program; }

    GLint FindUniform(const char* name);
    void Set(const char* name, float value);
    void Set(const char* name, float x, float y);
    void Set(const char* name, float x, float y, float z, float w);
    void SetInt(const char* name, int value);
    void SetInt(const char* name, int x, int y);

    // A stage's text as the driver gets it, and what the failure log maps its lines with: the caller's pieces,
    // or else one piece of that name, made only when the stage fails.
    struct StageText {
        const char* text;
        const ShaderSource* pieces;
        const char* name;
        const GLSLFile* const* files = nullptr;   // when set, the stage is these files in order, not `text`
        size_t fileCount = 0;
    };

    // Test seam: when set, it is given the texts of every program compiled from then on, with their pieces, and
    // of every program an instance gets from another on its context.
    using CompileObserver = void (*)(const ShaderSource& vertex, const ShaderSource& fragment, void* user);
    static void SetCompileObserver(CompileObserver observer, void* user);

private:
    bool Build(const StageText& vertex, const StageText& fragment);

    void ReleasePending();
    // Takes the program these texts made before in this context, if any.
    bool AdoptShared(const ProgramTexts& texts);

    GLuint program = 0;
    bool shared = false;   // the program is held in the context's shared programs
    const void* sharedContext = nullptr;   // the context it is held under
    bool drawn = false;
    // A build handed to the driver and not yet finished, with its texts for the failure log.
    BuildState buildState = BuildState::kNone;
    GLuint pendingProgram = 0;
    GLuint pendingVertex = 0;
    GLuint pendingFragment = 0;
    ShaderSource pendingVertexSource;
    ShaderSource pendingFragmentSource;
    struct CachedUniform {
        const char* address;   // the pointer the name last came with
        std::string name;
        GLint location;
    };
    // Linear search beats hashing for the few dozen names a program is given.
    std::vector<CachedUniform> locations;
};

}  // namespace ffglex
