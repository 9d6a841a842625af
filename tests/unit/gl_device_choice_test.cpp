// The order in which fxhost looks for a context, over device lists made up for each case: what EGL reports
// comes in as a list, and whether a context can be made on a candidate comes from the case's own answer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/gl/gl_device_choice.h"

namespace {

// Shares the int range with device indices, which start at 0, so one list can hold both kinds of
// candidate in the order they were attempted.
constexpr int kSurfaceless = -1;   // stands for the surfaceless platform in the cases' lists

// In each list below, a device's index equals its position, so an index in a case can be read
// straight off its list.
GLDeviceInfo Hardware(int index, const char* name) { return {index, GLDeviceKind::kHardware, name}; }
GLDeviceInfo Software(int index) { return {index, GLDeviceKind::kSoftware, "Mesa software rasteriser"}; }

GLDeviceRequest Auto() { return {}; }
GLDeviceRequest Index(int index) { return {GLDeviceRequest::Mode::kIndex, index}; }
GLDeviceRequest SoftwareOnly() { return {GLDeviceRequest::Mode::kSoftware, -1}; }

// One scenario: what is on offer, what is asked for, which attempts fail, and the outcome. When ok
// is false, chosen is not compared and the 0 there is only filler.
struct ChoiceCase {
    const char* what;
    std::vector<GLDeviceInfo> devices;
    bool surfaceless;
    GLDeviceRequest request;
    // Looked up only when the chooser attempts a candidate. An entry here therefore causes a skip
    // or an error only if the search gets that far.
    std::set<int> failing;         // candidates whose context creation fails (kSurfaceless for the platform)
    std::vector<int> tried;        // candidates attempted, in order
    bool ok;
    int chosen;                    // device index, or kSurfaceless
    std::vector<std::string> errorWords;   // each must be in the error (when !ok) or the skipped lines (when ok)
};

// Automatic search tries hardware in list order, then surfaceless, then software, and stops at the
// first success. With twoGpus and {0, 1, kSurfaceless} failing, the attempts are 0, 1, -1, 2:
// device 2 is chosen and three skips are reported. An explicit request never falls back to another
// kind.
TEST(GLDeviceChoice, OrderOfPreferenceAndRequests) {
    // Software sits at index 0 on purpose: picking device 1 shows that kind outranks list
    // position.
    const std::vector<GLDeviceInfo> gpuAndCpu = {Software(0), Hardware(1, "/dev/dri/renderD128")};
    const std::vector<GLDeviceInfo> twoGpus = {Hardware(0, "NVIDIA"), Hardware(1, "/dev/dri/renderD129"),
                                               Software(2)};
    const std::vector<GLDeviceInfo> cpuOnly = {Software(0)};
    const ChoiceCase cases[] = {
        {"a hardware device comes before the surfaceless platform and the software device", gpuAndCpu, true, Auto(),
         {}, {1}, true, 1, {}},
        {"no hardware: Mesa's surfaceless platform", cpuOnly, true, Auto(), {}, {kSurfaceless}, true, kSurfaceless,
         {}},
        {"no hardware, no surfaceless platform: the software device", cpuOnly, false, Auto(), {}, {0}, true, 0, {}},
        {"no device platform at all: surfaceless", {}, true, Auto(), {}, {kSurfaceless}, true, kSurfaceless, {}},
        {"a hardware device that fails is skipped for the next", twoGpus, true, Auto(), {0}, {0, 1}, true, 1,
         {"device 0 (hardware, NVIDIA): cannot create"}},
        {"every hardware device fails: surfaceless, each skip said", twoGpus, true, Auto(), {0, 1},
         {0, 1, kSurfaceless}, true, kSurfaceless, {"device 0", "device 1"}},
        {"surfaceless fails too: the software device", twoGpus, true, Auto(), {0, 1, kSurfaceless},
         {0, 1, kSurfaceless, 2}, true, 2, {"surfaceless platform"}},
        {"nothing works: an error naming what was tried and what exists", cpuOnly, true, Auto(), {0, kSurfaceless},
         {kSurfaceless, 0}, false, 0, {"surfaceless platform", "0 (software, Mesa software rasteriser)"}},
        {"nothing offered at all", {}, false, Auto(), {}, {}, false, 0, {"neither a device nor"}},
        {"--device N takes that device even with hardware before it", twoGpus, true, Index(2), {}, {2}, true, 2, {}},
        {"--device N out of range: the devices that exist", twoGpus, true, Index(3), {}, {}, false, 0,
         {"no device 3", "0 (hardware, NVIDIA)", "1 (hardware, /dev/dri/renderD129)", "2 (software"}},
        {"--device N that fails: no fallback, the reason and the devices", twoGpus, true, Index(0), {0}, {0}, false,
         0, {"device 0 (hardware, NVIDIA): cannot create", "2 (software"}},
        {"--device software passes hardware and surfaceless by", gpuAndCpu, true, SoftwareOnly(), {}, {0}, true, 0,
         {}},
        {"--device software without a software device", {Hardware(0, "NVIDIA")}, true, SoftwareOnly(), {}, {},
         false, 0, {"no software device", "0 (hardware, NVIDIA)"}},
        {"--device surfaceless", gpuAndCpu, true, {GLDeviceRequest::Mode::kSurfaceless, -1}, {}, {kSurfaceless},
         true, kSurfaceless, {}},
        {"--device surfaceless where EGL has none", gpuAndCpu, false, {GLDeviceRequest::Mode::kSurfaceless, -1}, {},
         {}, false, 0, {"no surfaceless platform"}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> tried;
        // The callback stands in for real context creation, so the cases need no GL. It logs each
        // attempt before answering, and the reason it writes on failure must turn up after the
        // candidate's description in the skip line or error.
        const GLDeviceChoice choice = ChooseGLDevice(
            c.devices, c.surfaceless, c.request, [&](const GLCandidate& candidate, std::string* reason) {
                // The device field is read only for a candidate that is not surfaceless.
                const int id = candidate.surfaceless ? kSurfaceless : candidate.device;
                tried.push_back(id);
                if (c.failing.count(id) == 0)
                    return true;
                *reason = "cannot create an OpenGL 4.1 core context";
                return false;
            });
        // Compares order and length too, so a repeated attempt or one made after a success fails
        // the case.
        EXPECT_EQ(tried, c.tried);
        // An assertion, because the checks below depend on which outcome occurred. A mismatch ends
        // the whole test, leaving later cases unrun.
        ASSERT_EQ(choice.ok, c.ok) << choice.error;
        std::string said;
        if (choice.ok) {
            EXPECT_EQ(choice.chosen.surfaceless ? kSurfaceless : choice.chosen.device, c.chosen);
            // Every attempt but the last was a skip. The subtraction is unsigned, so a successful
            // case must list at least one attempt in tried.
            EXPECT_EQ(choice.skipped.size(), c.tried.size() - 1);
            for (const std::string& line : choice.skipped)
                said += line + "\n";
        } else {
            said = choice.error;
        }
        for (const std::string& word : c.errorWords)
            EXPECT_NE(said.find(word), std::string::npos) << "'" << word << "' not in: " << said;
    }
}

// Only plain decimal digits or the exact lowercase words are accepted. "1x" fails on its trailing
// letter, and 99999999999 is beyond a 32-bit int's 2147483647.
TEST(GLDeviceChoice, ParsesTheOptionValue) {
    const struct {
        const char* text;
        bool ok;
        GLDeviceRequest::Mode mode;
        int index;
    } cases[] = {
        {"0", true, GLDeviceRequest::Mode::kIndex, 0},
        {"12", true, GLDeviceRequest::Mode::kIndex, 12},
        {"software", true, GLDeviceRequest::Mode::kSoftware, -1},
        {"surfaceless", true, GLDeviceRequest::Mode::kSurfaceless, -1},
        {"", false, GLDeviceRequest::Mode::kAuto, -1},
        {"-1", false, GLDeviceRequest::Mode::kAuto, -1},
        {"1x", false, GLDeviceRequest::Mode::kAuto, -1},
        {"99999999999", false, GLDeviceRequest::Mode::kAuto, -1},
        {"Software", false, GLDeviceRequest::Mode::kAuto, -1},
    };
    for (const auto& c : cases) {
        // Made afresh for each case, so the kAuto and -1 expected after a rejected value cannot be
        // hidden by what an earlier case parsed.
        GLDeviceRequest request;
        std::string error;
        EXPECT_EQ(ParseGLDeviceRequest(c.text, &request, &error), c.ok) << c.text;
        EXPECT_EQ(request.mode, c.mode) << c.text;
        EXPECT_EQ(request.index, c.index) << c.text;
        // The message has to name the option, whatever the rejected text was, the empty one
        // included.
        if (!c.ok) {
            EXPECT_NE(error.find("--device"), std::string::npos) << error;
        }
    }
}

}  // namespace
