/*
 * Draws the input and output pictures into the window as one quad with the preview's own shader
 * program. Initialise builds the program, looks up its uniforms and makes a vertex array; Draw
 * depends on all of these, so it needs an Initialise that returned true, and Release frees them.
 * The GL calls act on whichever context is current, so that has to be the window's. Draw converts
 * the layout's top-down rectangles to GL's bottom-up ones, clips them to the picture area, and
 * leaves restoring the context to a scoped object.
 */
#include "host/preview/preview_view.h"

#include <algorithm>
#include <vector>

#include "generated/embedded_glsl.h"

namespace {

// Returns 0 on failure, with the compiler's log in error and the shader already deleted; otherwise
// the caller owns the shader. The zeroed buffer keeps the log terminated even if GL writes nothing
// into it.
GLuint Compile(GLenum stage, const char* text, std::string* error) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        *error = std::string("the preview's own shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// What Draw changes, put back as it was: the panel and the plugin expect the context as they left it.
class SavedState {
public:
    // The active unit has to be read before the loop, which changes it. The 2D binding belongs to
    // a unit, so each of the two units Draw uses is selected in turn to read its own.
    SavedState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        for (int unit = 0; unit < 2; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        }
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        cullFace = glIsEnabled(GL_CULL_FACE);
    }
    ~SavedState() {
        for (int unit = 0; unit < 2; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
        }
        // Comes after the loop because rebinding the textures moves the active unit again.
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glUseProgram(static_cast<GLuint>(program));
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        Set(GL_SCISSOR_TEST, scissorTest);
        Set(GL_BLEND, blend);
        Set(GL_DEPTH_TEST, depthTest);
        Set(GL_CULL_FACE, cullFace);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    static void Set(GLenum capability, GLboolean on) { on ? glEnable(capability) : glDisable(capability); }

    GLint program = 0, vertexArray = 0, activeTexture = GL_TEXTURE0;
    GLint textures[2] = {0, 0};
    GLint viewport[4] = {0, 0, 0, 0};
    GLint scissor[4] = {0, 0, 0, 0};
    GLboolean scissorTest = GL_FALSE, blend = GL_FALSE, depthTest = GL_FALSE, cullFace = GL_FALSE;
};

}  // namespace

bool PreviewView::Initialise(std::string* error) {
    Release();
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kPreviewQuadGLSL.text, error);
    // The fragment shader is compiled only if the vertex shader was, so error keeps the first
    // failure and a zero here covers both cases. glDeleteShader ignores 0.
    const GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, kPreviewViewGLSL.text, error) : 0;
    if (!fragment) {
        glDeleteShader(vertex);
        return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The program still holds both shaders, so GL only marks them here and frees them along with
    // the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        *error = "the preview's own shader does not link";
        Release();
        return false;
    }
    // Locations belong to this link of the program, so they are fetched again on each Initialise.
    // A uniform the linker dropped gives -1, which glUniform calls ignore.
    before = glGetUniformLocation(program, "u_before");
    after = glGetUniformLocation(program, "u_after");
    shown = glGetUniformLocation(program, "u_shown");
    beforeExtent = glGetUniformLocation(program, "u_beforeExtent");
    exact = glGetUniformLocation(program, "u_exact");
    divider = glGetUniformLocation(program, "u_divider");
    dividerShown = glGetUniformLocation(program, "u_dividerShown");
    glGenVertexArrays(1, &vertexArray);
    return true;
}

// Zeroing the names makes a second call do nothing and lets Initialise start with it. No
// destructor calls this, so the owner must, while the context still exists.
void PreviewView::Release() {
    if (program)
        glDeleteProgram(program);
    if (vertexArray)
        glDeleteVertexArrays(1, &vertexArray);
    program = 0;
    vertexArray = 0;
}

void PreviewView::Draw(const PreviewLayout& layout, int windowHeight, const ffgl::Texture& input,
                       GLuint output) const {
    // Taken before any state changes; its destructor restores the context on the early return as
    // well as at the end.
    SavedState saved;
    const PixelRect& s = layout.shown;
    // The layout counts y down from the top, GL up from the bottom: in a window 720 high, a
    // picture at y 40 and 600 high has its bottom at 720 - 640 = 80.
    const int bottom = windowHeight - (s.y + s.height);
    // The picture may reach past its area in 1:1: clip it there, never under the panel.
    const int clipLeft = std::max(s.x, layout.area.x);
    // For example, a picture at x -200 and 1920 wide in an area from 0 to 1000 is cut to 0..1000,
    // since its own right edge is at 1720.
    const int clipRight = std::min(s.x + s.width, layout.area.x + layout.area.width);
    const int clipTop = std::max(s.y, layout.area.y);
    const int clipBottom = std::min(s.y + s.height, layout.area.y + layout.area.height);
    // Nothing of the picture is visible, and glScissor would reject a negative size.
    if (clipRight <= clipLeft || clipBottom <= clipTop)
        return;
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(clipLeft, windowHeight - clipBottom, clipRight - clipLeft, clipBottom - clipTop);
    // The viewport covers the whole picture, even the part outside the area, so clipping cuts it
    // without changing its scale.
    glViewport(s.x, bottom, s.width, s.height);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.handle);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, output);
    glUniform1i(before, 0);
    glUniform1i(after, 1);
    glUniform4f(shown, static_cast<float>(s.x), static_cast<float>(bottom), static_cast<float>(s.width),
                static_cast<float>(s.height));
    // The share of the texture that holds the picture: 1920 used of 2048 allocated gives 0.9375. A
    // zero allocated size falls back to 1 instead of dividing by it.
    glUniform2f(beforeExtent, input.hardwareWidth ? static_cast<float>(input.width) / input.hardwareWidth : 1.0f,
                input.hardwareHeight ? static_cast<float>(input.height) / input.hardwareHeight : 1.0f);
    // Set only when one picture pixel covers exactly one window pixel in both directions.
    glUniform1i(exact, s.width == layout.workWidth && s.height == layout.workHeight ? 1 : 0);
    glUniform1f(divider, static_cast<float>(layout.dividerX));
    glUniform1i(dividerShown, layout.divider ? 1 : 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
