#pragma once
// Which of the devices EGL offers a command renders on. Pure: what EGL reports and how a context attempt went
// come in from outside, so the order of preference is tested over made-up device lists.
#include <functional>
#include <string>
#include <vector>

enum class GLDeviceKind { kHardware, kSoftware };

// One device of EGL's device platform, as it describes itself before any context exists.
struct GLDeviceInfo {
    int index = 0;
    GLDeviceKind kind = GLDeviceKind::kHardware;
    std::string name;   // vendor, driver or device file, whatever EGL tells; may be empty
};

// What the user asked for: `--device N`, `--device software`, `--device surfaceless`, or nothing (the best that
// works).
struct GLDeviceRequest {
    enum class Mode { kAuto, kIndex, kSoftware, kSurfaceless };
    Mode mode = Mode::kAuto;
    int index = -1;
};

// "0", "1", ..., "software" or "surfaceless"; anything else is refused.
bool ParseGLDeviceRequest(const std::string& text, GLDeviceRequest* request, std::string* error);

// One way to make a context: a device of the device platform, or Mesa's surfaceless platform.
struct GLCandidate {
    bool surfaceless = false;
    int device = -1;   // the device's index when not surfaceless
};

// Tries a candidate for real: true with the context made, or false with the reason.
using GLCandidateAttempt = std::function<bool(const GLCandidate& candidate, std::string* reason)>;

struct GLDeviceChoice {
    bool ok = false;
    GLCandidate chosen;
    std::vector<std::string> skipped;   // a line per candidate tried before the chosen one, with its reason
    std::string error;                  // when nothing was chosen: why, naming the devices that exist
};

// Without a request: hardware devices in EGL's order, then the surfaceless platform (when EGL has it), then the
// software devices; a candidate that cannot give a context is skipped with its reason. With one: that device or
// the first software device or the surfaceless platform, and nothing else.
GLDeviceChoice ChooseGLDevice(const std::vector<GLDeviceInfo>& devices, bool surfacelessAvailable,
                              const GLDeviceRequest& request, const GLCandidateAttempt& attempt);

// "device 0 (hardware, NVIDIA)", "the surfaceless platform".
std::string DescribeGLCandidate(const std::vector<GLDeviceInfo>& devices, const GLCandidate& candidate);
// "0 (software, Mesa), 1 (hardware, /dev/dri/renderD128)" or "none".
std::string ListGLDevices(const std::vector<GLDeviceInfo>& devices);
