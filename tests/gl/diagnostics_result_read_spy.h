#pragma once
// Sits in front of the driver's result read and counts reads of results the GPU has not produced yet:
// each of those would have made the frame wait.
#include "sdk/gl.h"

class ResultReadSpy {
public:
    ResultReadSpy() {
        real = glGetQueryObjectui64v;
        glGetQueryObjectui64v = &Read;
    }
    ~ResultReadSpy() { glGetQueryObjectui64v = real; }
    ResultReadSpy(const ResultReadSpy&) = delete;
    ResultReadSpy& operator=(const ResultReadSpy&) = delete;

    static inline int reads = 0;
    static inline int waits = 0;

private:
    static inline PFNGLGETQUERYOBJECTUI64VPROC real = nullptr;

    static void GLAPIENTRY Read(GLuint id, GLenum pname, GLuint64* value) {
        GLint available = 0;
        glGetQueryObjectiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
        ++reads;
        if (pname == GL_QUERY_RESULT && !available)
            ++waits;
        real(id, pname, value);
    }
};
