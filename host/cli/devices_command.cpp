/*
 * Lists the places a GL context can be made by making one on each and printing what it reports. A
 * listed device that gives no context is shown with its error and the listing goes on; what
 * decides the exit status is the last context, made from a default request. On Windows one WGL
 * context is the whole answer, and the function returns before the listing.
 */
#include "host/cli/devices_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/gl/gl_context.h"
#include "host/gl/gl_device_choice.h"
#include "host/render/exit_status.h"

namespace {

int Devices() {
    bool surfaceless = false;
    const std::vector<GLDeviceInfo> devices = EnumerateGLDevices(&surfaceless);
    // Each call has its own context object, so one device's failure leaves nothing behind for the
    // next.
    auto show = [](const std::string& label, const GLDeviceRequest& request) {
        HeadlessGLContext gl;
        std::string error;
        if (gl.Create(request, false, &error))
            std::printf("%s\n      %s\n", label.c_str(), gl.Description().c_str());
        else
            std::printf("%s\n      no OpenGL 4.1 core context: %s\n", label.c_str(), error.c_str());
    };
#if defined(_WIN32)
    // WGL has no devices to list: the context is the desktop driver's, and its renderer is what a user knows.
    HeadlessGLContext wgl;
    std::string wglError;
    if (!wgl.Create(GLDeviceRequest(), false, &wglError))
        return Fail(kExitFailed,
                    "Windows' OpenGL (WGL) gives no OpenGL 4.1 core context: " + wglError +
                        " (update the graphics driver; a remote desktop session may offer only OpenGL 1.1)");
    std::printf("Windows' OpenGL (WGL): the graphics driver of the desktop renders, there is no device to choose\n"
                "      %s\n",
                wgl.Description().c_str());
    return 0;
#else
    // No failure by itself: the surfaceless platform and the default request below are still
    // tried.
    if (devices.empty())
        std::printf("EGL lists no devices\n");
#endif
    for (const GLDeviceInfo& device : devices) {
        GLDeviceRequest request;
        request.mode = GLDeviceRequest::Mode::kIndex;
        request.index = device.index;
        show("  " + std::to_string(device.index) + "  " +
                 (device.kind == GLDeviceKind::kHardware ? "hardware" : "software") + "  " +
                 (device.name.empty() ? std::string("(no name)") : device.name),
             request);
    }
    if (surfaceless) {
        GLDeviceRequest request;
        request.mode = GLDeviceRequest::Mode::kSurfaceless;
        show("  surfaceless  Mesa's surfaceless platform", request);
    }
    HeadlessGLContext gl;
    std::string error;
    // The default request goes through the same Create as the rest; Source then tells what it
    // settled on, and Skipped what it passed over on the way.
    if (!gl.Create(GLDeviceRequest(), false, &error))
        return Fail(kExitFailed, error);
    std::printf("without --device: %s\n", gl.Source().c_str());
    for (const std::string& line : gl.Skipped())
        std::printf("  skipped %s\n", line.c_str());
    return 0;
}

}  // namespace

int RunDevicesCommand(int argc, char** argv) {
    // argv[1] is the command's own name, so a count above 2 also guarantees that argv[2] can be
    // quoted.
    if (argc > 2)
        return Fail(kExitUsage, std::string("devices takes no arguments, got ") + argv[2]);
    return Devices();
}
