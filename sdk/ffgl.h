/*
 * Fixes the numeric codes and memory layouts that a host and a plugin exchange. A Code names the
 * call, and an FFMixed can carry a 32-bit number or a pointer to a record such as those below.
 * Field order, widths and padding are therefore part of the contract, and the static_asserts stop
 * the build where a checked layout shifts, as it would with 4-byte pointers. FloatBits and
 * BitsFloat let a float travel in the integer member.
 */
#pragma once
// The binary interface a FFGL 2.x host speaks: codes, constants and record layouts.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// C linkage keeps the symbol unmangled, so a host can look it up by its plain name.
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbol exported even when the build hides the rest with
// -fvisibility=hidden.
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace ffgl {

// 8 bytes: a 32-bit value or a pointer. Results are zeroed before the low half is set.
union FFMixed {
    // Writing this member sets just four of the eight bytes; without the zeroing, a reader of the
    // whole union would see leftovers in the others.
    uint32_t UIntValue;
    void* PointerValue;
};
static_assert(sizeof(FFMixed) == 8, "FFMixed is 8 bytes");

using FFResult = uint32_t;
constexpr FFResult FF_SUCCESS = 0;
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;
constexpr uint32_t FF_TRUE = 1;
constexpr uint32_t FF_FALSE = 0;

enum PluginType : uint32_t { kTypeEffect = 0, kTypeSource = 1, kTypeMixer = 2 };

enum Capability : uint32_t {
    kCapSetTime = 5,
    kCapMinInputFrames = 10,
    kCapMaxInputFrames = 11,
    kCapTopLeftTextureOrientation = 16,
};

enum ParamType : uint32_t {
    kParamBoolean = 0,
    kParamEvent = 1,
    kParamRed = 2,
    kParamGreen = 3,
    kParamBlue = 4,
    kParamX = 5,
    kParamY = 6,
    kParamStandard = 10,
    kParamOption = 11,
    kParamBuffer = 12,
    kParamInteger = 13,
    kParamFile = 14,
    kParamText = 100,
    kParamHue = 200,
    kParamSaturation = 201,
    kParamBrightness = 202,
    kParamAlpha = 203,
};

// Values are spelled out because the numbering has gaps, such as 23 to 31, and adding an entry
// must not shift its neighbours.
enum Code : uint32_t {
    kGetInfo = 0,
    kInitialiseV1 = 1,
    kDeinitialise = 2,
    kRetired3 = 3,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kRetired11 = 11,
    kRetired12 = 12,
    kGetExtendedInfo = 13,
    kRetired14 = 14,
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialiseV2 = 34,
    kGetElementLabel = 35,
    kGetElementValue = 36,
    kSetElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumElementSeparators = 47,
    kGetParameterGroup = 50,
    kGetParameterDisplayName = 51,
};

constexpr uint32_t kInputNotInUse = 0;
constexpr uint32_t kInputInUse = 1;

struct PluginInfo {
    uint32_t apiMajor;
    uint32_t apiMinor;
    // A four-character id leaves no room for a terminator, so it must be read by length, not as a
    // C string.
    char uniqueId[4];   // not terminated when full
    char name[16];      // not terminated when full
    uint32_t type;
};
static_assert(sizeof(PluginInfo) == 32, "plugin info record is 32 bytes");

// Four bytes of padding after extendedDataSize align the last pointer: 4+4+8+8+4+4+8 = 40.
struct PluginExtendedInfo {
    uint32_t versionMajor;
    uint32_t versionMinor;
    const char* description;
    const char* about;
    uint32_t extendedDataSize;
    void* extendedData;
};
static_assert(sizeof(PluginExtendedInfo) == 40, "extended info record is 40 bytes");

struct Viewport {
    uint32_t x, y, width, height;
};

struct Texture {
    uint32_t width;
    uint32_t height;
    uint32_t hardwareWidth;
    uint32_t hardwareHeight;
    uint32_t handle;
};
static_assert(sizeof(Texture) == 20, "texture record is 20 bytes");

// The pointer aligns to 8, so 4 bytes of padding follow the count and 4 more close the record:
// 4+4+8+4+4 = 24.
struct ProcessOpenGL {
    uint32_t numInputTextures;
    Texture** inputTextures;
    uint32_t hostFbo;
};
static_assert(offsetof(ProcessOpenGL, inputTextures) == 8 && sizeof(ProcessOpenGL) == 24, "process record layout");

// The union aligns to 8 because it holds a pointer, which leaves bytes 4 to 7 as padding after
// index.
struct SetParameter {
    uint32_t index;
    FFMixed value;
};
static_assert(offsetof(SetParameter, value) == 8, "set-parameter value at offset 8");

struct ElementRef {
    uint32_t param;
    uint32_t element;
};

struct SetElementValue {
    uint32_t param;
    uint32_t element;
    FFMixed value;
};
static_assert(offsetof(SetElementValue, value) == 8, "element value at offset 8");

struct BeatInfo {
    float bpm;
    float barPhase;
};

struct HostInfo {
    const char* name;
    const char* version;
};

struct Range {
    uint32_t param;
    float min;
    float max;
};

// The thumbnail call's record: the plugin writes its size, and its pixels where the buffer is not null.
struct Thumbnail {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;
};
static_assert(offsetof(Thumbnail, rgbaPixelBuffer) == 8 && sizeof(Thumbnail) == 16, "thumbnail record layout");

struct ParameterEvents {
    uint32_t count;
    void* events;
};

struct TextBuffer {
    char* buffer;
    uint32_t maxChars;
};

struct ParameterText {
    uint32_t param;
    TextBuffer text;
};

// Copies the bits instead of converting the value: 1.0f gives 0x3F800000, where a cast would give
// 1. Copying also avoids the aliasing rule that reading through a cast pointer would break.
inline uint32_t FloatBits(float f) {
    uint32_t u;
    static_assert(sizeof(u) == sizeof(f), "float is 32 bits");
    __builtin_memcpy(&u, &f, sizeof(u));
    return u;
}

inline float BitsFloat(uint32_t u) {
    float f;
    __builtin_memcpy(&f, &u, sizeof(f));
    return f;
}

}  // namespace ffgl

using FFResult = ffgl::FFResult;
using ffgl::FF_FAIL;
using ffgl::FF_SUCCESS;
