// The ABI dispatcher under arbitrary sequences of host calls, with the plugin linked in and one GL context for
// the whole run. The host contract still holds: every pointer inside an input points at a record of the right
// size that the fuzzer owns, or is null, and texture names are the host's own textures (or 0). Instance
// pointers are anything a host may hold: live, deleted, null or foreign.
//
// After every call: no GL error, the host's GL state as it left it, and the answers a host relies on (calls on
// an instance the module does not know fail; non-finite values are refused). After every input each instance
// it made is deleted, and the GL objects are exactly those before it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "generated/thumbnail.h"
#include "host/gl/gl_context.h"
#include "host/gl/gl_texture.h"
#include "sdk/ffgl.h"
#include "sdk/gl.h"
#include "support/gl_state.h"

extern "C" ffgl::FFMixed plugMain(uint32_t code, ffgl::FFMixed input, void* instance);

namespace {

constexpr int kHostWidth = 64;
constexpr int kHostHeight = 8;
constexpr size_t kMaxCallsPerInput = 48;
constexpr size_t kMaxLiveInstances = 2;

struct Host {
    HeadlessGLContext context;
    GLuint fbo = 0;
    GLuint colour = 0;
    GLuint vertexArray = 0;
    ffgl::Texture textures[2] = {};
    GLObjectCensus baseline;
};
Host* g_host = nullptr;

GLuint MakeTexture(GLenum format, int width, int height) {
    // Premultiplied colours with some transparency, the padding included.
    std::vector<float> texels;
    for (int i = 0; i < width * height; ++i) {
        const float a = static_cast<float>(i % 5) / 4.0f;
        texels.insert(texels.end(), {a * static_cast<float>(i % 7) / 6.0f, a * 0.5f, a * static_cast<float>(i % 3) / 2.0f, a});
    }
    return CreateTexture2D(width, height, format, GL_FLOAT, texels.data());
}

const uint32_t kCodes[] = {
    ffgl::kGetInfo, ffgl::kInitialiseV1, ffgl::kDeinitialise, 3, ffgl::kGetNumParameters, ffgl::kGetParameterName,
    ffgl::kGetParameterDefault, ffgl::kGetParameterDisplay, ffgl::kSetParameter, ffgl::kGetParameter,
    ffgl::kGetPluginCaps, 11, 12, ffgl::kGetExtendedInfo, 14, ffgl::kGetParameterType, ffgl::kGetInputStatus,
    ffgl::kProcessOpenGL, ffgl::kInstantiateGL, ffgl::kDeinstantiateGL, ffgl::kSetTime, ffgl::kConnect,
    ffgl::kDisconnect, ffgl::kResize, ffgl::kGetNumElements, ffgl::kGetParameterUsage, ffgl::kGetPluginShortName,
    ffgl::kInitialiseV2, ffgl::kGetElementLabel, ffgl::kGetElementValue, ffgl::kSetElementValue,
    ffgl::kSetBeatInfo, ffgl::kSetHostInfo, ffgl::kSetSampleRate, ffgl::kGetRange, ffgl::kGetThumbnail,
    ffgl::kGetParameterVisibility, ffgl::kGetParameterEvents, ffgl::kGetParameterGroup,
    ffgl::kGetParameterDisplayName,
    // The process frame is the call that matters most: give it more weight.
    ffgl::kProcessOpenGL, ffgl::kProcessOpenGL, ffgl::kSetParameter,
};

bool NeedsInstance(uint32_t code) {
    switch (code) {
    case ffgl::kGetParameterDisplay: case ffgl::kSetParameter: case ffgl::kGetParameter:
    case ffgl::kGetInputStatus: case ffgl::kProcessOpenGL: case ffgl::kDeinstantiateGL: case ffgl::kSetTime:
    case ffgl::kConnect: case ffgl::kDisconnect: case ffgl::kResize: case ffgl::kSetElementValue:
    case ffgl::kSetBeatInfo: case ffgl::kSetHostInfo: case ffgl::kSetSampleRate: case ffgl::kGetParameterEvents:
    case ffgl::kGetParameterDisplayName:
        return true;
    default:
        return false;
    }
}

// Rows of the analysis field for a viewport record (480 wide, the record's aspect).
double FieldRows(uint32_t width, uint32_t height) {
    return 480.0 * std::max<uint32_t>(height, 1u) / std::max<uint32_t>(width, 1u);
}

// A viewport record. The analysis field follows its aspect, and a tall field costs seconds per frame on a
// software rasteriser: a record whose field could be made and would pass 64 rows is widened to 60 rows.
ffgl::Viewport ViewportFrom(FuzzBytes& bytes) {
    ffgl::Viewport v{bytes.U8(), bytes.U8(), bytes.U16(), bytes.U16()};
    switch (bytes.U8() % 8) {
    case 0: v.width = 0xFFFFFFFFu; break;
    case 1: v.height = 0xFFFFFFFFu; break;
    case 2: v.width = v.height = 0; break;
    default: break;
    }
    const double rows = FieldRows(v.width, v.height);
    if (rows > 64.0 && rows <= 16384.0)
        v.width = 8 * std::max<uint32_t>(v.height, 1u);
    return v;
}

ffgl::FFMixed Value(uint32_t value) {
    ffgl::FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = value;
    return m;
}

ffgl::FFMixed Pointer(const void* pointer) {
    ffgl::FFMixed m;
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}

// Every record a call may point at, owned for the duration of one call.
struct Records {
    ffgl::Viewport viewport{};
    ffgl::SetParameter setParameter{};
    ffgl::SetElementValue setElement{};
    ffgl::ElementRef element{};
    ffgl::Range range{};
    ffgl::BeatInfo beat{};
    ffgl::HostInfo hostInfo{};
    ffgl::ParameterEvents events{};
    ffgl::ParameterText text{};
    ffgl::ProcessOpenGL frame{};
    ffgl::Texture textures[4] = {};
    ffgl::Texture* list[4] = {};
    double seconds = 0.0;
    char buffer[64] = {};
    char name[16] = "Host";
    char version[16] = "7.0";
    uint64_t eventStorage[4] = {};
    ffgl::Thumbnail thumbnail{};
};

// A host's buffer for the thumbnail's pixels, at the size the module's size query gives.
void* ThumbnailPixels() {
    static std::vector<uint8_t> pixels(static_cast<size_t>(kThumbnailWidth) * kThumbnailHeight * 4);
    return pixels.data();
}

// The input of one call: a value, null, or the record its code reads.
ffgl::FFMixed InputFor(uint32_t code, FuzzBytes& bytes, Records& r) {
    const uint8_t shape = bytes.U8();
    if (shape % 16 == 0)
        return Pointer(nullptr);
    switch (code) {
    case ffgl::kInstantiateGL:
    case ffgl::kResize:
        r.viewport = ViewportFrom(bytes);
        return Pointer(&r.viewport);
    case ffgl::kSetParameter:
        r.setParameter.index = shape & 0x80 ? bytes.U32() : bytes.U8() % 24;
        r.setParameter.value.PointerValue = reinterpret_cast<void*>(static_cast<uintptr_t>(bytes.U32()) << 32);
        r.setParameter.value.UIntValue = bytes.U32();
        return Pointer(&r.setParameter);
    case ffgl::kSetElementValue:
        r.setElement.param = bytes.U8() % 24;
        r.setElement.element = bytes.U8() % 16;
        r.setElement.value.UIntValue = bytes.U32();
        return Pointer(&r.setElement);
    case ffgl::kGetElementLabel:
    case ffgl::kGetElementValue:
        r.element.param = shape & 0x80 ? bytes.U32() : bytes.U8() % 24;
        r.element.element = shape & 0x40 ? bytes.U32() : bytes.U8() % 16;
        return Pointer(&r.element);
    case ffgl::kGetRange:
        r.range.param = shape & 0x80 ? bytes.U32() : bytes.U8() % 24;
        return Pointer(&r.range);
    case ffgl::kSetBeatInfo:
        r.beat.bpm = bytes.F32();
        r.beat.barPhase = bytes.F32();
        return Pointer(&r.beat);
    case ffgl::kSetTime:
        r.seconds = shape & 0x80 ? bytes.F64() : bytes.U16() / 64.0;
        return Pointer(&r.seconds);
    case ffgl::kSetHostInfo:
        r.hostInfo.name = shape & 0x80 ? nullptr : r.name;
        r.hostInfo.version = shape & 0x40 ? nullptr : r.version;
        return Pointer(&r.hostInfo);
    case ffgl::kGetParameterEvents:
        r.events.count = bytes.U32();
        r.events.events = shape & 0x80 ? nullptr : r.eventStorage;
        return Pointer(&r.events);
    case ffgl::kGetParameterGroup:
    case ffgl::kGetParameterDisplayName:
        r.text.param = shape & 0x80 ? bytes.U32() : bytes.U8() % 24;
        r.text.text.buffer = shape & 0x40 ? nullptr : r.buffer;
        r.text.text.maxChars = bytes.U8() % (sizeof(r.buffer) + 1);
        return Pointer(&r.text);
    case ffgl::kGetThumbnail:
        // A size query (with or without a buffer, which a 0 x 0 request must leave alone), the pixels into a
        // buffer of the size a query gave, or a record holding any other size, which the module must not write
        // pixels under.
        r.thumbnail.width = shape & 0x40 ? bytes.U32() : shape & 0x20 ? kThumbnailWidth : 0;
        r.thumbnail.height = shape & 0x40 ? bytes.U32() : shape & 0x20 ? kThumbnailHeight : 0;
        r.thumbnail.rgbaPixelBuffer = shape & 0x80 ? nullptr : ThumbnailPixels();
        return Pointer(&r.thumbnail);
    case ffgl::kProcessOpenGL: {
        r.frame.numInputTextures = bytes.U8() % 5;
        r.frame.inputTextures = shape & 0x80 ? nullptr : r.list;
        r.frame.hostFbo = shape & 0x40 ? 0 : g_host->fbo;
        for (int i = 0; i < 4; ++i) {
            const uint8_t kind = bytes.U8();
            if (kind % 5 == 0) {
                r.list[i] = nullptr;
                continue;
            }
            ffgl::Texture t = g_host->textures[kind % 2];
            // A sloppy host's record of a real texture: a picture of any size up to a little past the
            // allocation, an allocated size reported too small, no texture name.
            if (kind & 0x10)
                t.width = bytes.U8() % (t.hardwareWidth + 3);
            if (kind & 0x20)
                t.height = bytes.U8() % (t.hardwareHeight + 3);
            if (kind & 0x40)
                t.hardwareWidth = bytes.U8() % (t.hardwareWidth + 1);
            if (kind & 0x80)
                t.handle = 0;
            r.textures[i] = t;
            r.list[i] = &r.textures[i];
        }
        return Pointer(&r.frame);
    }
    default:
        return Value(shape & 0x80 ? bytes.U32() : bytes.U8() % 32);
    }
}

void CheckGL(uint32_t code, const GLStateSnapshot& before) {
    const std::string errors = g_host->context.TakeDebugErrors();
    FuzzRequire(errors.empty(), "code " + std::to_string(code) + " raised GL errors: " + errors);
    const std::string diff = GLStateSnapshot::Capture().DiffFrom(before);
    FuzzRequire(diff.empty(), "code " + std::to_string(code) + " changed the host's GL state: " + diff);
}

ffgl::FFMixed Call(uint32_t code, ffgl::FFMixed input, void* instance) {
    const GLStateSnapshot before = GLStateSnapshot::Capture();
    const ffgl::FFMixed result = plugMain(code, input, instance);
    CheckGL(code, before);
    return result;
}

}  // namespace

// The driver's own losses (see driver_leaks.supp), built in: LeakSanitizer asks for them at start, whatever the
// environment says.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return FX_DRIVER_LEAK_SUPPRESSIONS; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_host = new Host;
    std::string error;
    if (!g_host->context.Create(true, &error))
        FuzzFailure("no GL context: " + error);
    FuzzRequire(plugMain(ffgl::kInitialiseV2, Value(0), nullptr).UIntValue == FF_SUCCESS, "initialise failed");

    // The host: its framebuffer bound and its viewport set around every call, a vertex array of its own, and
    // two input textures, one padded inside a larger allocation.
    glGenTextures(1, &g_host->colour);
    glBindTexture(GL_TEXTURE_2D, g_host->colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kHostWidth, kHostHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &g_host->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g_host->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_host->colour, 0);
    glGenVertexArrays(1, &g_host->vertexArray);
    glBindVertexArray(g_host->vertexArray);
    g_host->textures[0] = ffgl::Texture{32, 8, 32, 8, MakeTexture(GL_RGBA8, 32, 8)};
    g_host->textures[1] = ffgl::Texture{20, 6, 32, 8, MakeTexture(GL_RGBA16F, 32, 8)};
    g_host->baseline = GLObjectCensus::Take();
    g_host->context.TakeDebugErrors();
    return 0;
}

// Each call: a code byte (a known code, or any 32-bit code above 239), an instance byte, then the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes bytes(data, size);
    std::vector<void*> live;
    std::vector<void*> deleted;
    uint64_t foreign[8] = {};

    for (size_t calls = 0; calls < kMaxCallsPerInput && !bytes.Empty(); ++calls) {
        const uint8_t codeByte = bytes.U8();
        const uint32_t code = codeByte < 240 ? kCodes[codeByte % (sizeof(kCodes) / sizeof(kCodes[0]))] : bytes.U32();
        const uint8_t who = bytes.U8();
        void* instance = nullptr;
        switch (who % 8) {
        case 2: case 3: case 4: case 5: instance = live.empty() ? nullptr : live[who % live.size()]; break;
        case 6: instance = deleted.empty() ? static_cast<void*>(foreign) : deleted[who % deleted.size()]; break;
        case 7: instance = foreign; break;
        default: break;
        }
        if (code == ffgl::kInstantiateGL && live.size() >= kMaxLiveInstances)
            continue;
        const bool known = instance && std::find(live.begin(), live.end(), instance) != live.end();

        Records records;
        const ffgl::FFMixed input = InputFor(code, bytes, records);
        glViewport(0, 0, bytes.U8() % (kHostWidth + 1), bytes.U8() % (kHostHeight + 1));
        const ffgl::FFMixed result = Call(code, input, instance);

        const std::string what = "code " + std::to_string(code);
        if (NeedsInstance(code) && !known)
            FuzzRequire(result.UIntValue == FF_FAIL, what + " on an instance the module does not know did not fail");
        if (code == ffgl::kInstantiateGL) {
            const bool failed = result.PointerValue == reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL));
            FuzzRequire(failed == (input.PointerValue == nullptr), what + ": instantiate answered wrongly");
            if (!failed) {
                FuzzRequire(result.PointerValue != nullptr, "instantiate answered a null instance");
                live.push_back(result.PointerValue);
                deleted.erase(std::remove(deleted.begin(), deleted.end(), result.PointerValue), deleted.end());
            }
        }
        if (code == ffgl::kDeinstantiateGL && known) {
            FuzzRequire(result.UIntValue == FF_SUCCESS, "deinstantiate of a live instance failed");
            live.erase(std::remove(live.begin(), live.end(), instance), live.end());
            deleted.push_back(instance);
        }
        if (code == ffgl::kSetParameter && known && input.PointerValue &&
            !std::isfinite(ffgl::BitsFloat(records.setParameter.value.UIntValue)))
            FuzzRequire(result.UIntValue == FF_FAIL, "a non-finite parameter value was accepted");
        if (code == ffgl::kSetTime && known && input.PointerValue && !std::isfinite(records.seconds))
            FuzzRequire(result.UIntValue == FF_FAIL, "a non-finite time was accepted");
    }

    for (void* instance : live)
        Call(ffgl::kDeinstantiateGL, Value(0), instance);
    const GLObjectCensus census = GLObjectCensus::Take();
    FuzzRequire(census == g_host->baseline,
                "GL objects after the input: " + census.ToString() + "; before: " + g_host->baseline.ToString());
    return 0;
}
