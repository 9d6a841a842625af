#pragma once
#include "sdk/gl.h"

namespace ffglex {

// Two triangles over clip space -1..1 with uv (0,0) at the lower left; a vertex array of its own,
// because vertex arrays are not shared between contexts.
class ScreenQuad {
public:
    ScreenQuad() = default;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;
    ~ScreenQuad();

    bool Initialise();
    void Draw() const;
    void Release();

private:
    GLuint vao = 0;
    GLuint vbo = 0;
};

}  // namespace ffglex
