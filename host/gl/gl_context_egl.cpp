// The Linux side of HeadlessGLContext: EGL without a window. A GPU whose driver is not Mesa's (NVIDIA's, through
// libglvnd) is reached only through EGL's device platform, and Mesa's surfaceless platform there is either
// missing or answered by the CPU; so the devices EGL lists come first, chosen by ChooseGLDevice.
#include "host/gl/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "sdk/gl.h"

namespace {

// Whether a space-separated extension list holds word as a whole entry.
bool HasExtension(const char* list, const char* word) {
    if (!list)
        return false;
    const size_t length = std::strlen(word);
    // A match counts only between spaces or the ends of the list. Searching for EGL_EXT_device_drm
    // can first hit EGL_EXT_device_drm_render_node, where the next character is an underscore, so
    // the search moves on by one. The test for the start of the list comes first, so at[-1] is not
    // read before it.
    for (const char* at = std::strstr(list, word); at; at = std::strstr(at + 1, word))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// The client-side EGL entry points of the two platforms, looked up once per use.
struct EglPlatforms {
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
    PFNEGLQUERYDEVICESEXTPROC queryDevices = nullptr;
    PFNEGLQUERYDEVICESTRINGEXTPROC queryDeviceString = nullptr;
    // Independent of the device list: either platform can be present without the other.
    bool surfaceless = false;
    // Runs parallel to infos: infos[i] describes devices[i], and its index is i. Create relies on
    // this when it turns a candidate back into a handle.
    std::vector<EGLDeviceEXT> devices;
    std::vector<GLDeviceInfo> infos;
};

template <typename T>
T Proc(const char* name) {
    return reinterpret_cast<T>(eglGetProcAddress(name));
}

std::string DeviceName(const EglPlatforms& egl, EGLDeviceEXT device, const char* extensions) {
    // EGL_DRIVER_NAME_EXT comes with persistent ids (NVIDIA has them); a DRM node names a Mesa device.
    const std::pair<const char*, EGLint> queries[] = {
        {"EGL_EXT_device_persistent_id", EGL_DRIVER_NAME_EXT},
        {"EGL_EXT_device_drm_render_node", EGL_DRM_RENDER_NODE_FILE_EXT},
        {"EGL_EXT_device_drm", EGL_DRM_DEVICE_FILE_EXT},
    };
    std::string name;
    for (const auto& [extension, query] : queries) {
        // A string may be queried only if the device lists the extension that defines it;
        // otherwise EGL raises an error.
        if (!HasExtension(extensions, extension))
            continue;
        // Every answer is kept, joined by a space, so a device with both a driver name and a DRM
        // node shows the two together. Null and empty answers are passed over.
        if (const char* text = egl.queryDeviceString(device, query); text && *text)
            name += (name.empty() ? "" : " ") + std::string(text);
    }
    if (name.empty() && HasExtension(extensions, "EGL_MESA_device_software"))
        name = "Mesa software rasteriser";
    return name;
}

// Returns whatever could be found: missing pieces leave null pointers or empty lists, which the
// callers test, and not an error.
EglPlatforms LoadPlatforms() {
    EglPlatforms egl;
    // With no display, EGL returns its client extensions; where it does not support that query the
    // result is null, which HasExtension takes as an empty list.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    egl.getPlatformDisplay = Proc<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    if (!egl.getPlatformDisplay)
        return egl;
    // Set before the device checks below, so the surfaceless platform stays usable when devices
    // cannot be listed.
    egl.surfaceless = HasExtension(client, "EGL_MESA_platform_surfaceless");
    if (!HasExtension(client, "EGL_EXT_device_enumeration") || !HasExtension(client, "EGL_EXT_platform_device"))
        return egl;
    // Looked up after the extension check because eglGetProcAddress may return a non-null pointer
    // even for a function that is not supported.
    egl.queryDevices = Proc<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
    egl.queryDeviceString = Proc<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    EGLint count = 0;
    // Called with no array, the query only gives the number of devices.
    if (!egl.queryDevices || !egl.queryDeviceString || !egl.queryDevices(0, nullptr, &count) || count <= 0)
        return egl;
    egl.devices.resize(static_cast<size_t>(count));
    // The second call writes the count again, and the resize after it trims the list to what was
    // really filled in, or to nothing if the call failed.
    if (!egl.queryDevices(count, egl.devices.data(), &count))
        count = 0;
    egl.devices.resize(static_cast<size_t>(count));
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = egl.queryDeviceString(egl.devices[static_cast<size_t>(i)], EGL_EXTENSIONS);
        GLDeviceInfo info;
        info.index = i;
        // Only the software extension marks a device as software; one that gives no extension list
        // counts as hardware.
        info.kind = HasExtension(extensions, "EGL_MESA_device_software") ? GLDeviceKind::kSoftware
                                                                           : GLDeviceKind::kHardware;
        info.name = DeviceName(egl, egl.devices[static_cast<size_t>(i)], extensions);
        egl.infos.push_back(info);
    }
    return egl;
}

// A 4.1 core context on an initialised display, current without a surface; false with the reason otherwise.
bool MakeContext(EGLDisplay dpy, bool debug, EGLContext* out, std::string* reason) {
    const char* extensions = eglQueryString(dpy, EGL_EXTENSIONS);
    // The context is made current without any surface, which EGL allows only with this extension.
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
        *reason = "no EGL_KHR_surfaceless_context";
        return false;
    }
    // EGL starts out bound to OpenGL ES, so without this call eglCreateContext would make an ES
    // context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *reason = "EGL cannot bind the OpenGL API";
        return false;
    }
    // No config where the display allows it; otherwise any config that can render OpenGL.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!HasExtension(extensions, "EGL_KHR_no_config_context") &&
        !HasExtension(extensions, "EGL_MESA_configless_context")) {
        // One config is enough, as nothing is drawn to an EGL surface; the list asks only for
        // OpenGL support.
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(dpy, wanted, &config, 1, &found) || found < 1) {
            *reason = "no EGL config renders OpenGL";
            return false;
        }
    }
    // Pairs of name and value, closed by EGL_NONE. The version is a minimum: the driver may give a
    // later compatible one.
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 1,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_CONTEXT_OPENGL_DEBUG, debug ? EGL_TRUE : EGL_FALSE,
        EGL_NONE,
    };
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attributes);
    if (ctx == EGL_NO_CONTEXT) {
        *reason = "cannot create an OpenGL 4.1 core context";
        return false;
    }
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        // The display is left to the caller, which terminates it on failure.
        eglDestroyContext(dpy, ctx);
        *reason = "cannot make the context current";
        return false;
    }
    *out = ctx;
    return true;
}

}  // namespace

std::vector<GLDeviceInfo> EnumerateGLDevices(bool* surfacelessAvailable) {
    EglPlatforms egl = LoadPlatforms();
    if (surfacelessAvailable)
        *surfacelessAvailable = egl.surfaceless;
    return egl.infos;
}

bool HeadlessGLContext::Create(const GLDeviceRequest& device, bool debug, std::string* error) {
    // Lets one object be created again; overwriting the handles would leak the earlier context and
    // its display.
    Destroy();
    skipped.clear();
    source.clear();
    const EglPlatforms egl = LoadPlatforms();
    if (!egl.getPlatformDisplay) {
        if (error)
            *error = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    // Tries one candidate for ChooseGLDevice. The members are set only on success, so a failed try
    // leaves the object empty and puts its cause in reason.
    auto attempt = [&](const GLCandidate& candidate, std::string* reason) {
        EGLDisplay dpy =
            candidate.surfaceless
                ? egl.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                : egl.getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, egl.devices[static_cast<size_t>(candidate.device)],
                                         nullptr);
        if (dpy == EGL_NO_DISPLAY) {
            *reason = "EGL gives no display for it";
            return false;
        }
        if (!eglInitialize(dpy, nullptr, nullptr)) {
            *reason = "eglInitialize failed";
            return false;
        }
        EGLContext ctx = EGL_NO_CONTEXT;
        if (!MakeContext(dpy, debug, &ctx, reason)) {
            // Ends the display of a candidate that gave no context, so it does not stay
            // initialised while others are tried.
            eglTerminate(dpy);
            return false;
        }
        display = dpy;
        context = ctx;
        return true;
    };
    const GLDeviceChoice choice = ChooseGLDevice(egl.infos, egl.surfaceless, device, attempt);
    // Copied before the result is tested, so Skipped() also holds the list after a failure.
    skipped = choice.skipped;
    if (!choice.ok) {
        if (error)
            *error = choice.error;
        return false;
    }
    source = DescribeGLCandidate(egl.infos, choice.chosen);
    // The chosen context is still current here, as loading the entry points needs.
    return FinishCreate(debug, error);
}

void HeadlessGLContext::Destroy() {
    // A null display means nothing was created or it is already destroyed, so a repeated call does
    // nothing, including the one from the destructor.
    if (display) {
        // Released first, because EGL puts off destroying a context for as long as it is current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context)
            eglDestroyContext(display, context);
        eglTerminate(display);
    }
    display = nullptr;
    context = nullptr;
}

// The null test is needed because eglGetCurrentContext returns EGL_NO_CONTEXT, itself null, when
// the thread has none; an empty object would otherwise claim to be current.
bool HeadlessGLContext::IsCurrent() const { return context != nullptr && eglGetCurrentContext() == context; }
