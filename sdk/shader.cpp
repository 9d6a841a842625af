#include "sdk/shader.h"

#include <cassert>
#include <cstring>

#include "sdk/log.h"

namespace ffglex {
namespace {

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

GLuint CompileStage(GLenum stage, const std::string& source, const char* prefix) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        Log(std::string(prefix) + InfoLog(shader, false));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

Shader::~Shader() { assert(program == 0); }

bool Shader::Compile(const std::string& vertexSource, const std::string& fragmentSource) {
    FreeGLResources();
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexSource, "Vertex Shader error: ");
    if (vs == 0)
        return false;
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, "Fragment Shader error: ");
    if (fs == 0) {
        glDeleteShader(vs);
        return false;
    }
    GLuint linked = glCreateProgram();
    glAttachShader(linked, vs);
    glAttachShader(linked, fs);
    glBindAttribLocation(linked, 0, "vPosition");
    glBindAttribLocation(linked, 1, "vUV");
    glLinkProgram(linked);
    glDetachShader(linked, vs);
    glDetachShader(linked, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        Log("Fragment Shader error: " + InfoLog(linked, true));
        glDeleteProgram(linked);
        return false;
    }
    program = linked;
    return true;
}

void Shader::FreeGLResources() {
    if (program != 0)
        glDeleteProgram(program);
    program = 0;
    locations.clear();
}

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
            entry.address = name;
            return entry.location;
        }
    GLint location = glGetUniformLocation(program, name);
    locations.push_back(CachedUniform{name, name, location});
    return location;
}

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

void Shader::SetInt(const char* name, int value) {
    GLint location = FindUniform(name);
    if (location >= 0)
        glUniform1i(location, value);
}

}  // namespace ffglex
