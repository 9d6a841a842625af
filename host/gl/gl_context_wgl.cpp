// The Windows side of HeadlessGLContext: a WGL OpenGL 4.1 core context on a window that is never shown.
// The host renders into its own framebuffer objects, so the window only lends its device context.
// `display` holds the window, `context` the rendering context; the window class has CS_OWNDC, so GetDC
// hands back the same device context for the window's whole life.
#include "host/gl/gl_context.h"

#include "host/system/windows_api.h"

#include "sdk/gl.h"

#include <GL/wglew.h>

namespace {

constexpr wchar_t kWindowClass[] = L"FxHostHiddenGL";

bool RegisterWindowClass() {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (GetClassInfoExW(instance, kWindowClass, &existing))
        return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
}

// A hidden window whose device context has a plain RGBA pixel format. A window takes a pixel format only
// once, so the bootstrap context and the real one each get their own window.
HWND CreateHiddenWindow() {
    HWND window = CreateWindowExW(0, kWindowClass, L"fxhost", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return nullptr;
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    HDC dc = GetDC(window);
    const int chosen = dc ? ChoosePixelFormat(dc, &format) : 0;
    if (chosen == 0 || !SetPixelFormat(dc, chosen, &format)) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

// wglCreateContextAttribsARB is an extension: its address is only handed out while some context is current,
// so a throwaway legacy context on a throwaway window asks for it.
PFNWGLCREATECONTEXTATTRIBSARBPROC LoadCreateContextAttribs() {
    HWND window = CreateHiddenWindow();
    if (!window)
        return nullptr;
    HDC dc = GetDC(window);
    PFNWGLCREATECONTEXTATTRIBSARBPROC create = nullptr;
    if (HGLRC legacy = wglCreateContext(dc)) {
        if (wglMakeCurrent(dc, legacy)) {
            // Through void(*)(): the one function type GCC lets a PROC be cast from and to without a warning.
            const auto proc = reinterpret_cast<void (*)()>(wglGetProcAddress("wglCreateContextAttribsARB"));
            create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(proc);
            wglMakeCurrent(nullptr, nullptr);
        }
        wglDeleteContext(legacy);
    }
    DestroyWindow(window);
    return create;
}

}  // namespace

std::vector<GLDeviceInfo> EnumerateGLDevices(bool* surfacelessAvailable) {
    if (surfacelessAvailable)
        *surfacelessAvailable = false;
    return {};
}

bool HeadlessGLContext::Create(const GLDeviceRequest& device, bool debug, std::string* error) {
    auto fail = [&](const char* what) {
        if (error)
            *error = what;
        Destroy();
        return false;
    };
    Destroy();
    skipped.clear();
    source = "WGL";
    // WGL hands out the context of the driver Windows chose for the desktop; there is nothing to pick from.
    if (device.mode != GLDeviceRequest::Mode::kAuto)
        return fail("--device needs EGL's devices (Linux); on Windows the driver of the desktop renders");
    if (!RegisterWindowClass())
        return fail("cannot register the GL window class");
    const PFNWGLCREATECONTEXTATTRIBSARBPROC createContextAttribs = LoadCreateContextAttribs();
    if (!createContextAttribs)
        return fail("the OpenGL driver has no wglCreateContextAttribsARB");
    HWND window = CreateHiddenWindow();
    if (!window)
        return fail("cannot create a hidden window with an OpenGL pixel format");
    display = window;
    HDC dc = GetDC(window);
    const int attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
        WGL_CONTEXT_MINOR_VERSION_ARB, 1,
        WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
        WGL_CONTEXT_FLAGS_ARB, debug ? WGL_CONTEXT_DEBUG_BIT_ARB : 0,
        0,
    };
    HGLRC ctx = createContextAttribs(dc, nullptr, attributes);
    if (!ctx)
        return fail("cannot create an OpenGL 4.1 core context");
    context = ctx;
    if (!wglMakeCurrent(dc, ctx))
        return fail("cannot make the context current");
    return FinishCreate(debug, error);
}

void HeadlessGLContext::Destroy() {
    if (context) {
        if (wglGetCurrentContext() == static_cast<HGLRC>(context))
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(static_cast<HGLRC>(context));
    }
    if (display)
        DestroyWindow(static_cast<HWND>(display));
    display = nullptr;
    context = nullptr;
}

bool HeadlessGLContext::IsCurrent() const {
    return context != nullptr && wglGetCurrentContext() == static_cast<HGLRC>(context);
}
