#pragma once
// Draws the before/after picture into the window: one program and an empty vertex array, made once per context.
#include <string>

#include "host/preview/preview_layout.h"
#include "sdk/ffgl.h"
#include "sdk/gl.h"

class PreviewView {
public:
    PreviewView() = default;
    PreviewView(const PreviewView&) = delete;
    PreviewView& operator=(const PreviewView&) = delete;

    bool Initialise(std::string* error);
    void Release();

    // Into the default framebuffer of a window windowHeight pixels high; the GL state is left as it was found.
    void Draw(const PreviewLayout& layout, int windowHeight, const ffgl::Texture& input, GLuint output) const;

private:
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLint before = -1, after = -1, shown = -1, beforeExtent = -1, exact = -1, divider = -1,
          dividerShown = -1;
};
