/*
 * Owns the preview's GLFW window, its OpenGL context and the Dear ImGui panel drawn in it. Create
 * has to succeed before StartPanel, and both before a panel frame, which runs from BeginPanelFrame
 * through EndPanelFrame to Present. Two flags and the window pointer record how far the start got,
 * so Destroy can undo just that much. GLFW's error text arrives through a callback into one
 * file-level string, which Create adds to its messages.
 */
#include "host/preview/preview_window.h"

#include <cstdlib>

#include "sdk/gl.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "host/preview/display_lost.h"
#include "host/preview/preview_layout.h"

namespace {

// GLFW reports through a callback; the last report becomes the one-line reason of a failed call.
std::string gGlfwError;

// Copies the text, because GLFW keeps the description valid only until the next error or the
// callback's return.
void OnGlfwError(int, const char* description) { gGlfwError = description ? description : "unknown error"; }

}  // namespace

// Starts with Destroy, so a second call replaces the earlier window. The error callback is set
// before glfwInit, which GLFW allows, so that a failed start has a reason to report.
bool PreviewWindow::Create(const std::string& title, int width, int height, int chosenWidth, int chosenHeight,
                           int panelWidth, std::string* error) {
    Destroy();
    gGlfwError.clear();
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) {
        *error = "cannot open a window: " + gGlfwError;
        // The usual cause on a server or in CI; the controls alone need no window.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            *error += " (no display here: run it under xvfb-run -a, or see the controls with --list-controls)";
        return false;
    }
    glfwStarted = true;
    EndQuietlyWhenTheDisplayIsLost();
    // If either size is missing, both are chosen. The 1280 by 720 values stand when there is no
    // primary monitor to ask.
    if (width <= 0 || height <= 0) {
        int x = 0, y = 0, screenWidth = 1280, screenHeight = 720;
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
            glfwGetMonitorWorkarea(monitor, &x, &y, &screenWidth, &screenHeight);
        InitialWindowSize(chosenWidth, chosenHeight, panelWidth, screenWidth, screenHeight, &width, &height);
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // macOS gives a core context of this version only when it is forward compatible.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // With robustness a reset is reported rather than undefined; a driver without it still gets a window.
    glfwWindowHint(GLFW_CONTEXT_ROBUSTNESS, GLFW_LOSE_CONTEXT_ON_RESET);
    window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window) {
        // Hints stay set between calls, so the second attempt differs from the first only in
        // robustness and still asks for a 4.1 core context.
        glfwWindowHint(GLFW_CONTEXT_ROBUSTNESS, GLFW_NO_ROBUSTNESS);
        window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    }
    if (!window) {
        *error = "cannot open a window with an OpenGL 4.1 core context: " + gGlfwError;
        Destroy();
        return false;
    }
    // Must come before the swap interval and the loading of entry points, since both work on the
    // current context.
    glfwMakeContextCurrent(window);
    // The loop paces itself by the input's rate and waits for events when idle; a swap never blocks it.
    glfwSwapInterval(0);
    if (!ffglex::LoadGLEntryPoints()) {
        *error = "cannot load the GL entry points of the window's context";
        Destroy();
        return false;
    }
    return true;
}

// Needs the window from Create with its context current. The GLSL version given to the OpenGL
// backend matches the 4.1 context.
bool PreviewWindow::StartPanel(std::string* error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // No imgui.ini left in the user's folder: the panel's layout is fixed.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    panelStarted = true;
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 410 core")) {
        *error = "cannot start the panel (Dear ImGui backends)";
        return false;
    }
    return true;
}

// Undoes the start in reverse: the panel's backends still use the window and its context, and the
// window has to go before GLFW ends. Resetting each mark makes a repeated call do nothing, as when
// the destructor follows an explicit Destroy.
void PreviewWindow::Destroy() {
    if (panelStarted) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    panelStarted = false;
    if (window)
        glfwDestroyWindow(window);
    window = nullptr;
    if (glfwStarted)
        glfwTerminate();
    glfwStarted = false;
}

// The wait ends early when an event arrives, so seconds is an upper limit. Zero and negative
// values take the branch that does not wait.
void PreviewWindow::Poll(double seconds) {
    if (seconds > 0.0)
        glfwWaitEventsTimeout(seconds);
    else
        glfwPollEvents();
}

bool PreviewWindow::CloseRequested() const { return glfwWindowShouldClose(window) != 0; }

// Sets the same flag as the window's close button, so CloseRequested reports both alike; the
// window itself stays open until Destroy.
void PreviewWindow::RequestClose() { glfwSetWindowShouldClose(window, GLFW_TRUE); }

bool PreviewWindow::ContextAlive(std::string* error) const {
    GLenum status = GL_NO_ERROR;
    // A 4.1 context need not offer either entry point, so each is tested before use. With neither,
    // the status stays GL_NO_ERROR and the context counts as alive.
    if (glGetGraphicsResetStatus)
        status = glGetGraphicsResetStatus();
    else if (glGetGraphicsResetStatusARB)
        status = glGetGraphicsResetStatusARB();
    if (status == GL_NO_ERROR)
        return true;
    *error = "the GL context was lost (a graphics reset)";
    return false;
}

void PreviewWindow::BeginPanelFrame(bool pointer) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // Placed after the GLFW backend has updated the input and before ImGui::NewFrame reads it. A
    // position of -FLT_MAX is ImGui's mark for no mouse.
    if (!pointer) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        for (bool& down : io.MouseDown)
            down = false;
    }
    ImGui::NewFrame();
}

void PreviewWindow::EndPanelFrame() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void PreviewWindow::Present() { glfwSwapBuffers(window); }

void PreviewWindow::ToggleFullscreen() {
    // GLFW returns a monitor only for a fullscreen window, so this branch is the way back, to the
    // place and size stored on the way in.
    if (glfwGetWindowMonitor(window)) {
        glfwSetWindowMonitor(window, nullptr, windowedX, windowedY, windowedWidth, windowedHeight, GLFW_DONT_CARE);
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // Without a monitor or its video mode the window stays as it is, and the stored geometry is
    // untouched.
    if (!mode)
        return;
    // Has to be read before the switch, after which GLFW would report the fullscreen geometry.
    glfwGetWindowPos(window, &windowedX, &windowedY);
    glfwGetWindowSize(window, &windowedWidth, &windowedHeight);
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

int PreviewWindow::Width() const {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    return width;
}

int PreviewWindow::Height() const {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    return height;
}

Image PreviewWindow::ReadBack() const {
    Image image;
    image.width = Width();
    image.height = Height();
    std::vector<uint8_t> rows(static_cast<size_t>(image.width) * image.height * 4);
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    // Reads from the window itself, whatever framebuffer was bound for reading; that binding is
    // put back below.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    image.rgba.resize(rows.size());
    const size_t stride = static_cast<size_t>(image.width) * 4;
    // GL returns the bottom row first, so rows are copied in reverse: at a height of 720, image
    // row 0 comes from GL row 719.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(&rows[static_cast<size_t>(image.height - 1 - y) * stride], stride, &image.rgba[y * stride]);
    // Every fourth byte is alpha; blending may have left it below 255, which would make the saved
    // picture partly transparent.
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return image;
}
