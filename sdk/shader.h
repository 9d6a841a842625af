#pragma once
#include <string>
#include <utility>
#include <vector>

#include "sdk/gl.h"

namespace ffglex {

// A linked program. Uniform locations are looked up once per name and cached; values are set by name
// on the program that is currently bound. A name the program does not declare is ignored.
class Shader {
public:
    Shader() = default;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    ~Shader();

    // Compiles and links; on failure logs the driver's message with the stage prefix and frees what it made.
    bool Compile(const std::string& vertexSource, const std::string& fragmentSource);
    void FreeGLResources();

    bool IsReady() const { return program != 0; }
    GLuint GetGLID() const { return program; }

    GLint FindUniform(const char* name);
    void Set(const char* name, float value);
    void Set(const char* name, float x, float y);
    void Set(const char* name, float x, float y, float z, float w);
    void SetInt(const char* name, int value);

private:
    GLuint program = 0;
    struct CachedUniform {
        const char* address;   // the pointer the name last came with
        std::string name;
        GLint location;
    };
    // Linear search beats hashing for the few dozen names a program is given.
    std::vector<CachedUniform> locations;
};

}  // namespace ffglex
