#pragma once
// The preview's window: GLFW with an OpenGL 4.1 core, forward-compatible context (the plugin's host context) and
// the Dear ImGui context and backends that draw the panel in it. Everything that can go wrong with the display
// ends as one line and a nonzero exit, never a crash: no display, no 4.1 context, a context reset, or an X server
// that goes away (Xlib would otherwise print its own lines and exit).
#include <string>

#include "host/media/image.h"

struct GLFWwindow;

class PreviewWindow {
public:
    PreviewWindow() = default;
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;
    ~PreviewWindow() { Destroy(); }

    // width, height 0: chosen from the picture and the screen. The context is current on return.
    bool Create(const std::string& title, int width, int height, int chosenWidth, int chosenHeight, int panelWidth,
                std::string* error);
    // ImGui and its GLFW and OpenGL3 backends, after the host's own GL objects exist.
    bool StartPanel(std::string* error);
    void Destroy();

    // Handles what happened since the last call; waits up to seconds for something to happen (0: does not wait).
    void Poll(double seconds);
    bool CloseRequested() const;
    void RequestClose();
    // False with a message once the context is gone (GL_ARB_robustness reset).
    bool ContextAlive(std::string* error) const;

    // Without the pointer the panel ignores where the mouse is (a run that plays a set number of frames is not
    // steered by hand, and its screenshot shows no hover).
    void BeginPanelFrame(bool pointer);
    void EndPanelFrame();   // draws the panel over whatever the host drew
    void Present();

    void ToggleFullscreen();
    int Width() const;      // framebuffer pixels
    int Height() const;
    // The back buffer as drawn so far (call before Present), opaque, rows top-down.
    Image ReadBack() const;

private:
    GLFWwindow* window = nullptr;
    bool glfwStarted = false;
    bool panelStarted = false;
    int windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
};
