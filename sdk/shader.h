#pragma once
#include <string>
#include <utility>
#include <vector>

#include "sdk/gl.h"
#include "sdk/shader_source.h"

namespace ffglex {

// At most one program build is started per frame: a frame that starts one draws with what is ready already.
struct BuildBudget {
    bool spent = false;
    bool Take() {
        const bool free = !spent;
        spent = true;
        return free;
    }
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

    // A build that may finish in the driver's own threads (GL_KHR_parallel_shader_compile): StartBuild hands the
    // texts to the driver and returns without asking for any result, so it never waits for the compiler where
    // the driver compiles in the background; FinishBuild answers whether the program is ready, still being
    // built (only when it may not wait and the driver says so), or failed, logged as Compile logs a failure.
    enum class BuildState { kNone, kPending, kReady, kFailed };
    void StartBuild(const ShaderSource& vertexSource, const ShaderSource& fragmentSource);
    BuildState FinishBuild(bool wait);
    BuildState State() const { return buildState; }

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

    // Test seam: when set, it is given the texts of every program compiled from then on, with their pieces.
    using CompileObserver = void (*)(const ShaderSource& vertex, const ShaderSource& fragment, void* user);
    static void SetCompileObserver(CompileObserver observer, void* user);

private:
    bool Build(const StageText& vertex, const StageText& fragment);

    void ReleasePending();

    GLuint program = 0;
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
