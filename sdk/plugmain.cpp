// The exported dispatcher: every host call arrives here and is checked before it reaches a plugin.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sdk/ffgl.h"
#include "sdk/gl.h"
#include "sdk/lock.h"
#include "sdk/log.h"
#include "sdk/plugin.h"

using ffgl::FFMixed;

namespace {

// Hosts that render on several threads, each with its own context, call the dispatcher from all of them at once:
// the process-wide tables below are read and written under this lock, and only for the table work itself, never
// over a compile or a draw. An instance renders on one thread; the values a host sets between or during its
// frames (time, beat info, parameter values, from an audio or a UI thread) are lock-free atomics of the instance,
// which each frame takes once as it begins. Nothing more is guarded (a host that frees an instance on one thread
// while another still uses it has lost it either way), so only the lookups take the lock.
ffglex::Lock& TablesLock() {
    static ffglex::Lock lock;
    return lock;
}

// Instances the dispatcher created and has not deleted: any other pointer is refused.
std::vector<ffglqs::Plugin*>& LiveInstances() {
    static std::vector<ffglqs::Plugin*> instances;
    return instances;
}

// A constructed but never initialised instance answers the global parameter calls; its strings stay valid
// for as long as the module is loaded. Built once, by whichever thread asks first; only read afterwards.
ffglqs::Plugin* Prototype() {
    static std::unique_ptr<ffglqs::Plugin> prototype(ffglqs::CreatePluginInstance());
    return prototype.get();
}

// glewInit fills process-wide function pointers: the first load runs once, under the lock, and a thread that
// finds it done has seen every pointer it wrote. A load that failed (no context current) is tried again.
bool LoadGLEntryPoints() {
    static bool loaded = false;
    ffglex::LockGuard hold(TablesLock());
    if (!loaded)
        loaded = ffglex::LoadGLEntryPoints();
    return loaded;
}

ffglqs::Plugin* FindInstance(void* pointer) {
    if (pointer == nullptr)
        return nullptr;
    ffglex::LockGuard hold(TablesLock());
    const auto& instances = LiveInstances();
    auto it = std::find(instances.begin(), instances.end(), static_cast<ffglqs::Plugin*>(pointer));
    return it == instances.end() ? nullptr : *it;
}

FFMixed UInt(uint32_t value) {
    FFMixed result;
    result.PointerValue = nullptr;
    result.UIntValue = value;
    return result;
}

FFMixed Pointer(const void* pointer) {
    FFMixed result;
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

FFMixed Fail() { return UInt(FF_FAIL); }

// Hosts send small integers where a pointer belongs (a bare parameter index to the display-name and group
// calls, a count), and one sends the float 1/60 itself (0x3C888889) where the pointer to a double belongs.
// Nothing is ever mapped below 64 KiB where hosts run (Windows reserves that range, Linux's default
// mmap_min_addr is 64 KiB), and x86-64 user space ends at 2^47: a value outside is no record. Nor is one off its
// record's alignment (8 for a record holding a double or a pointer, 4 for one of 32-bit fields), which no host
// allocator or stack ever gives a record. Either is refused before anything reads or writes through it.
bool PlausiblePointer(const void* pointer, size_t alignment = 1) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
#if defined(__x86_64__) || defined(_M_X64)
    if (address >= (uintptr_t{1} << 47))
        return false;
#endif
    return address >= 0x10000 && address % alignment == 0;
}

// The alignment of the record a code's input points at, or 0 for the codes whose input is a value.
size_t RecordAlignment(uint32_t code) {
    switch (code) {
    case ffgl::kSetParameter:
        return alignof(ffgl::SetParameter);
    case ffgl::kProcessOpenGL:
        return alignof(ffgl::ProcessOpenGL);
    case ffgl::kInstantiateGL:
    case ffgl::kResize:
        return alignof(ffgl::Viewport);
    case ffgl::kSetTime:
        return alignof(double);
    case ffgl::kGetElementLabel:
    case ffgl::kGetElementValue:
        return alignof(ffgl::ElementRef);
    case ffgl::kSetElementValue:
        return alignof(ffgl::SetElementValue);
    case ffgl::kSetBeatInfo:
        return alignof(ffgl::BeatInfo);
    case ffgl::kSetHostInfo:
        return alignof(ffgl::HostInfo);
    case ffgl::kGetRange:
        return alignof(ffgl::Range);
    case ffgl::kGetParameterEvents:
        return alignof(ffgl::ParameterEvents);
    case ffgl::kGetParameterGroup:
    case ffgl::kGetParameterDisplayName:
        return alignof(ffgl::ParameterText);
    case ffgl::kGetThumbnail:
        return alignof(ffgl::Thumbnail);
    default:
        return 0;
    }
}

// The texture list of a process record and the entries the plugin reads from it (one per input it takes).
// A frame without inputs passes: the plugin refuses it itself.
bool PlausibleTextureList(const ffgl::ProcessOpenGL& frame, int maxInputs) {
    if (frame.numInputTextures == 0)
        return true;
    if (!PlausiblePointer(frame.inputTextures, alignof(ffgl::Texture*)))
        return false;
    const uint32_t read = std::min(frame.numInputTextures, static_cast<uint32_t>(std::max(maxInputs, 0)));
    for (uint32_t i = 0; i < read; ++i)
        if (!PlausiblePointer(frame.inputTextures[i], alignof(ffgl::Texture)))
            return false;
    return true;
}

FFMixed FailPointer() {
    FFMixed result;
    result.PointerValue = reinterpret_cast<void*>(static_cast<uintptr_t>(FF_FAIL));
    return result;
}

FFMixed FloatResult(float value) { return UInt(ffgl::FloatBits(value)); }

ffglqs::Param* ParamOf(ffglqs::Plugin* plugin, uint32_t index) {
    return plugin ? plugin->GetParamAt(index) : nullptr;
}

ffglqs::ParamOption* OptionOf(ffglqs::Param* param) {
    return param && param->GetType() == ffgl::kParamOption ? static_cast<ffglqs::ParamOption*>(param) : nullptr;
}

FFMixed Instantiate(const ffgl::Viewport* viewport) {
    if (!LoadGLEntryPoints())
        return FailPointer();
    // A constructor that throws has freed what it made; InitGL turns its own failures into a result.
    std::unique_ptr<ffglqs::Plugin> plugin(ffglqs::CreatePluginInstance());
    if (!plugin || plugin->InitGL(*viewport) != FF_SUCCESS)
        return FailPointer();
    try {
        ffglex::LockGuard hold(TablesLock());
        LiveInstances().push_back(plugin.get());
    } catch (...) {
        // The host never learns of this instance: nothing of it may stay in its context.
        plugin->DeInitGL();
        return FailPointer();
    }
    return Pointer(plugin.release());
}

FFMixed Deinstantiate(ffglqs::Plugin* plugin) {
    {
        ffglex::LockGuard hold(TablesLock());
        auto& instances = LiveInstances();
        instances.erase(std::remove(instances.begin(), instances.end(), plugin), instances.end());
    }
    plugin->DeInitGL();
    delete plugin;
    return UInt(FF_SUCCESS);
}

// Code 42. A request states the size of the buffer it carries: the plugin's own size, as an earlier query wrote
// it, gets the pixels; 0 x 0 (a size query, whether or not a pointer comes with it) gets the size alone, since a
// buffer of unstated size may be any smaller one; any other size was made for another picture. Only a request
// of the plugin's size is ever written through its pointer.
FFMixed Thumbnail(ffgl::Thumbnail* request) {
    const ffglqs::PluginThumbnail* thumbnail = ffglqs::GetPluginThumbnail();
    if (!thumbnail)
        return Fail();
    void* const pixels = request->rgbaPixelBuffer;
    if (pixels && !PlausiblePointer(pixels))
        return Fail();
    const bool unsized = request->width == 0 && request->height == 0;
    if (pixels && !unsized) {
        if (request->width != thumbnail->width || request->height != thumbnail->height)
            return Fail();
        std::memcpy(pixels, thumbnail->rgba, static_cast<size_t>(thumbnail->width) * thumbnail->height * 4);
    }
    request->width = thumbnail->width;
    request->height = thumbnail->height;
    return UInt(FF_SUCCESS);
}

// Calls answered without an instance (an instance, when given for the g/I codes, is used instead).
FFMixed GlobalCall(uint32_t code, FFMixed input, ffglqs::Plugin* plugin) {
    switch (code) {
    case ffgl::kGetNumParameters:
        return UInt(static_cast<uint32_t>(plugin->GetParamCount()));
    case ffgl::kGetParameterName: {
        ffglqs::Param* param = ParamOf(plugin, input.UIntValue);
        return Pointer(param ? param->GetName().c_str() : nullptr);
    }
    case ffgl::kGetParameterDefault: {
        ffglqs::Param* param = ParamOf(plugin, input.UIntValue);
        return param ? FloatResult(param->GetDefault()) : Fail();
    }
    case ffgl::kGetParameterType: {
        ffglqs::Param* param = ParamOf(plugin, input.UIntValue);
        return param ? UInt(param->GetType()) : Fail();
    }
    case ffgl::kGetParameterUsage:
        return ParamOf(plugin, input.UIntValue) ? UInt(0) : Fail();
    case ffgl::kGetParameterVisibility:
        return ParamOf(plugin, input.UIntValue) ? UInt(ffgl::FF_TRUE) : Fail();
    case ffgl::kGetNumElements: {
        ffglqs::Param* param = ParamOf(plugin, input.UIntValue);
        if (!param)
            return Fail();
        if (ffglqs::ParamOption* option = OptionOf(param))
            return UInt(static_cast<uint32_t>(option->GetElementCount()));
        return UInt(param->GetType() == ffgl::kParamBoolean ? 0u : 1u);
    }
    case ffgl::kGetElementLabel:
    case ffgl::kGetElementValue: {
        const auto* ref = static_cast<const ffgl::ElementRef*>(input.PointerValue);
        ffglqs::ParamOption* option = OptionOf(ParamOf(plugin, ref->param));
        if (!option || ref->element >= option->GetElementCount())
            return code == ffgl::kGetElementLabel ? Pointer(nullptr) : Fail();
        if (code == ffgl::kGetElementLabel)
            return Pointer(option->GetElementLabel(ref->element));
        return FloatResult(option->GetElementValue(ref->element));
    }
    case ffgl::kGetRange: {
        auto* range = static_cast<ffgl::Range*>(input.PointerValue);
        ffglqs::Param* param = ParamOf(plugin, range->param);
        if (!param)
            return Fail();
        range->min = param->GetMin();
        range->max = param->GetMax();
        return UInt(FF_SUCCESS);
    }
    default:
        return Fail();
    }
}

FFMixed InstanceCall(uint32_t code, FFMixed input, ffglqs::Plugin* plugin) {
    switch (code) {
    case ffgl::kGetParameterDisplay: {
        ffglqs::Param* param = ParamOf(plugin, input.UIntValue);
        return param ? Pointer(param->GetDisplayText()) : FailPointer();
    }
    case ffgl::kSetParameter: {
        const auto* set = static_cast<const ffgl::SetParameter*>(input.PointerValue);
        ffglqs::Param* param = ParamOf(plugin, set->index);
        if (!param)
            return Fail();
        return UInt(param->SetValue(ffgl::BitsFloat(set->value.UIntValue)) ? FF_SUCCESS : FF_FAIL);
    }
    case ffgl::kGetParameter: {
        ffglqs::Param* param = ParamOf(plugin, input.UIntValue);
        return param ? FloatResult(param->GetValue()) : Fail();
    }
    case ffgl::kGetInputStatus:
        if (input.UIntValue >= static_cast<uint32_t>(std::max(plugin->GetMaxInputs(), 0)))
            return Fail();
        return UInt(ffgl::kInputInUse);
    case ffgl::kProcessOpenGL: {
        const auto* frame = static_cast<const ffgl::ProcessOpenGL*>(input.PointerValue);
        if (!PlausibleTextureList(*frame, plugin->GetMaxInputs()))
            return Fail();
        return UInt(plugin->ProcessOpenGL(*frame));
    }
    case ffgl::kDeinstantiateGL:
        return Deinstantiate(plugin);
    case ffgl::kSetTime: {
        const auto* seconds = static_cast<const double*>(input.PointerValue);
        return UInt(plugin->SetHostTime(*seconds) ? FF_SUCCESS : FF_FAIL);
    }
    case ffgl::kConnect:
    case ffgl::kDisconnect:
    case ffgl::kSetSampleRate:
        return UInt(FF_SUCCESS);
    case ffgl::kResize: {
        plugin->Resize(*static_cast<const ffgl::Viewport*>(input.PointerValue));
        return UInt(FF_SUCCESS);
    }
    case ffgl::kSetBeatInfo: {
        const auto* beat = static_cast<const ffgl::BeatInfo*>(input.PointerValue);
        return UInt(plugin->SetBeatInfo(beat->bpm, beat->barPhase) ? FF_SUCCESS : FF_FAIL);
    }
    case ffgl::kSetHostInfo:
        return UInt(FF_SUCCESS);
    case ffgl::kGetParameterEvents: {
        static_cast<ffgl::ParameterEvents*>(input.PointerValue)->count = 0;
        return UInt(FF_SUCCESS);
    }
    case ffgl::kGetParameterDisplayName: {
        const auto* request = static_cast<const ffgl::ParameterText*>(input.PointerValue);
        ffglqs::Param* param = ParamOf(plugin, request->param);
        if (!param || !PlausiblePointer(request->text.buffer))
            return Fail();
        const std::string& name = param->GetDisplayName();
        std::memcpy(request->text.buffer, name.data(), std::min<size_t>(name.size(), request->text.maxChars));
        return UInt(FF_SUCCESS);
    }
    default:
        return GlobalCall(code, input, plugin);
    }
}

bool NeedsInstance(uint32_t code) {
    switch (code) {
    case ffgl::kGetParameterDisplay:
    case ffgl::kSetParameter:
    case ffgl::kGetParameter:
    case ffgl::kGetInputStatus:
    case ffgl::kProcessOpenGL:
    case ffgl::kDeinstantiateGL:
    case ffgl::kSetTime:
    case ffgl::kConnect:
    case ffgl::kDisconnect:
    case ffgl::kResize:
    case ffgl::kSetElementValue:
    case ffgl::kSetBeatInfo:
    case ffgl::kSetHostInfo:
    case ffgl::kSetSampleRate:
    case ffgl::kGetParameterEvents:
    case ffgl::kGetParameterDisplayName:
        return true;
    default:
        return false;
    }
}

bool AcceptsInstance(uint32_t code) {
    return code == ffgl::kGetNumElements || code == ffgl::kGetElementLabel || code == ffgl::kGetElementValue ||
           code == ffgl::kGetParameterVisibility;
}

// What a call answers when it cannot be carried out: codes that answer a pointer fail with theirs.
FFMixed FailureOf(uint32_t code) {
    switch (code) {
    case ffgl::kGetParameterDisplay:
    case ffgl::kInstantiateGL:
        return FailPointer();
    case ffgl::kGetInfo:
    case ffgl::kGetExtendedInfo:
    case ffgl::kGetParameterName:
    case ffgl::kGetPluginShortName:
    case ffgl::kGetElementLabel:
        return Pointer(nullptr);
    case ffgl::kGetNumElementSeparators:
        return UInt(0);
    default:
        return Fail();
    }
}

FFMixed Dispatch(uint32_t code, FFMixed input, void* instance) {
    // Past this line every record pointer in the input is plausible; the calls below read through it freely.
    const size_t alignment = RecordAlignment(code);
    if (alignment != 0 && !PlausiblePointer(input.PointerValue, alignment))
        return FailureOf(code);
    if (NeedsInstance(code)) {
        ffglqs::Plugin* plugin = FindInstance(instance);
        if (!plugin || code == ffgl::kSetElementValue)
            return code == ffgl::kGetParameterDisplay ? FailPointer() : Fail();
        return InstanceCall(code, input, plugin);
    }
    switch (code) {
    case ffgl::kGetInfo:
        return Pointer(ffglqs::GetPluginInfo());
    case ffgl::kGetExtendedInfo:
        return Pointer(ffglqs::GetPluginExtendedInfo());
    case ffgl::kInitialiseV2:
        return Prototype() ? UInt(FF_SUCCESS) : Fail();
    case ffgl::kDeinitialise:
        return UInt(FF_SUCCESS);
    case ffgl::kGetPluginShortName:
        return Pointer(nullptr);
    case ffgl::kGetNumElementSeparators:
        // Newer hosts ask it of every parameter and read the answer as a count: none has separators.
        return UInt(0);
    case ffgl::kGetPluginCaps: {
        ffglqs::Plugin* prototype = Prototype();
        switch (input.UIntValue) {
        case ffgl::kCapSetTime:
            return UInt(ffgl::FF_TRUE);
        case ffgl::kCapMinInputFrames:
            return UInt(prototype ? static_cast<uint32_t>(prototype->GetMinInputs()) : 0u);
        case ffgl::kCapMaxInputFrames:
            return UInt(prototype ? static_cast<uint32_t>(prototype->GetMaxInputs()) : 0u);
        default:
            return UInt(ffgl::FF_FALSE);
        }
    }
    case ffgl::kInstantiateGL:
        return Instantiate(static_cast<const ffgl::Viewport*>(input.PointerValue));
    case ffgl::kGetThumbnail:
        return Thumbnail(static_cast<ffgl::Thumbnail*>(input.PointerValue));
    default:
        break;
    }
    ffglqs::Plugin* plugin = nullptr;
    if (AcceptsInstance(code) && instance != nullptr) {
        plugin = FindInstance(instance);
        if (!plugin)
            return code == ffgl::kGetElementLabel ? Pointer(nullptr) : Fail();
    } else {
        plugin = Prototype();
    }
    if (!plugin)
        return Fail();
    return GlobalCall(code, input, plugin);
}

}  // namespace

// The host calls from C: an exception must never unwind into it. Everything below answers with result codes;
// what may still throw (an allocation refused while composing or growing a container) ends here as a failure.
FFGL_EXPORT FFMixed plugMain(uint32_t code, FFMixed input, void* instance) {
    try {
        return Dispatch(code, input, instance);
    } catch (...) {
        return FailureOf(code);
    }
}

FFGL_EXPORT void SetLogCallback(void (*log)(const char*)) { ffglex::SetLogCallback(log); }
