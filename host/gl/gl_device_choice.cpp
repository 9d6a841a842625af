/*
 * Turns the text of a device option into a request, lists the candidates that request allows and
 * tries them in turn until one gives a context. ChooseGLDevice makes no context itself: the
 * caller's attempt does that, and the first candidate it accepts ends the search. A request for
 * something that is not there is refused before any attempt. Candidate names and error texts share
 * DeviceText, so a device reads the same wherever it is mentioned.
 */
#include "host/gl/gl_device_choice.h"

#include <cstdlib>

namespace {

const char* KindName(GLDeviceKind kind) { return kind == GLDeviceKind::kHardware ? "hardware" : "software"; }

std::string DeviceText(const GLDeviceInfo& device) {
    std::string text = std::to_string(device.index) + " (" + KindName(device.kind);
    if (!device.name.empty())
        text += ", " + device.name;
    return text + ")";
}

// Builds a fresh result, so skipped stays empty on this path and the reason travels in error
// alone.
GLDeviceChoice Refuse(const std::string& why, const std::vector<GLDeviceInfo>& devices) {
    GLDeviceChoice choice;
    choice.error = why + "; EGL offers the devices " + ListGLDevices(devices);
    return choice;
}

}  // namespace

bool ParseGLDeviceRequest(const std::string& text, GLDeviceRequest* request, std::string* error) {
    GLDeviceRequest parsed;
    if (text == "software") {
        parsed.mode = GLDeviceRequest::Mode::kSoftware;
    } else if (text == "surfaceless") {
        parsed.mode = GLDeviceRequest::Mode::kSurfaceless;
    } else {
        char* end = nullptr;
        const long index = std::strtol(text.c_str(), &end, 10);
        // strtol stops at the first character that is no digit, so "2x" leaves end on the x and is
        // refused. Empty text needs its own test, because end then already points at the
        // terminator. A number too big for long comes back as LONG_MAX and fails the limit of
        // 1000, which also keeps the cast to int exact.
        if (text.empty() || *end != '\0' || text[0] == '-' || text[0] == '+' || index > 1000) {
            if (error)
                *error = "--device takes a device number (see fxhost devices), \"software\" or \"surfaceless\", not \"" +
                         text + "\"";
            return false;
        }
        parsed.mode = GLDeviceRequest::Mode::kIndex;
        parsed.index = static_cast<int>(index);
    }
    *request = parsed;
    return true;
}

std::string DescribeGLCandidate(const std::vector<GLDeviceInfo>& devices, const GLCandidate& candidate) {
    if (candidate.surfaceless)
        return "the surfaceless platform";
    for (const GLDeviceInfo& device : devices)
        if (device.index == candidate.device)
            return "device " + DeviceText(device);
    // Reached when no listed device has the candidate's index; the bare number still names it.
    return "device " + std::to_string(candidate.device);
}

std::string ListGLDevices(const std::vector<GLDeviceInfo>& devices) {
    std::string list;
    for (const GLDeviceInfo& device : devices)
        list += (list.empty() ? "" : ", ") + DeviceText(device);
    return list.empty() ? "none" : list;
}

GLDeviceChoice ChooseGLDevice(const std::vector<GLDeviceInfo>& devices, bool surfacelessAvailable,
                              const GLDeviceRequest& request, const GLCandidateAttempt& attempt) {
    std::vector<GLCandidate> order;
    auto addDevices = [&](GLDeviceKind kind) {
        for (const GLDeviceInfo& device : devices)
            if (device.kind == kind)
                order.push_back({false, device.index});
    };
    switch (request.mode) {
    // With software device 0, hardware device 1 and a surfaceless platform, the order becomes 1,
    // surfaceless, 0.
    case GLDeviceRequest::Mode::kAuto:
        addDevices(GLDeviceKind::kHardware);
        if (surfacelessAvailable)
            order.push_back({true, -1});
        addDevices(GLDeviceKind::kSoftware);
        break;
    case GLDeviceRequest::Mode::kIndex:
        for (const GLDeviceInfo& device : devices)
            if (device.index == request.index)
                order.push_back({false, device.index});
        if (order.empty())
            return Refuse("there is no device " + std::to_string(request.index), devices);
        break;
    case GLDeviceRequest::Mode::kSoftware:
        // The order.empty() test stops the picking after the first match, so a second software
        // device is not tried even when the first one fails.
        for (const GLDeviceInfo& device : devices)
            if (device.kind == GLDeviceKind::kSoftware && order.empty())
                order.push_back({false, device.index});
        if (order.empty())
            return Refuse("there is no software device", devices);
        break;
    case GLDeviceRequest::Mode::kSurfaceless:
        if (!surfacelessAvailable)
            return Refuse("EGL has no surfaceless platform", devices);
        order.push_back({true, -1});
        break;
    }

    GLDeviceChoice choice;
    for (const GLCandidate& candidate : order) {
        std::string reason;
        if (attempt(candidate, &reason)) {
            choice.ok = true;
            choice.chosen = candidate;
            return choice;
        }
        choice.skipped.push_back(DescribeGLCandidate(devices, candidate) + ": " + reason);
    }
    // Outside kAuto an empty order has already been refused, so at this point an attempt has
    // failed and front() has a line to return.
    if (request.mode != GLDeviceRequest::Mode::kAuto)
        return Refuse(choice.skipped.front(), devices);
    std::string tried;
    for (const std::string& line : choice.skipped)
        tried += (tried.empty() ? "" : "; ") + line;
    // In kAuto the order is empty only when there are no devices and no surfaceless platform, so
    // there is no list to add below.
    choice.error = order.empty() ? "EGL offers neither a device nor the surfaceless platform"
                                 : "no OpenGL 4.1 core context anywhere (" + tried + ")";
    if (!order.empty())
        choice.error += "; EGL offers the devices " + ListGLDevices(devices);
    return choice;
}
