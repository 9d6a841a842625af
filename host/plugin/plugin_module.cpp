/*
 * Loads an FFGL plugin from a shared library, checks that it speaks the expected interface and
 * reads its description. Load finds plugMain, and from then on every request goes through it by
 * way of the Call overloads, which pack a number or a pointer into the one argument it takes.
 * Describe asks a loaded module for its parameters and gathers the answers into a
 * PluginDescription. Unload undoes Load, so instances must be gone before it. When Windows refuses
 * a module, LoadFailureText turns the error code into a reason the user can act on.
 */
#include "host/plugin/plugin_module.h"

#include <cstdio>
#include <cstring>

#include "host/plugin/name_match.h"
#include "host/system/files.h"
#include "host/system/wide_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// A module named without a folder is the file in the current folder, as every other file argument is: the system
// loader would search its library folders for such a name instead.
std::string LocalPath(const std::string& path) {
#if defined(_WIN32)
    // LoadLibrary wants backslashes in a path.
    const char* here = ".\\";
#else
    const char* here = "./";
#endif
    // "fx.so" becomes "./fx.so"; a path with either kind of slash is passed on unchanged.
    return path.find_first_of("/\\") == std::string::npos ? here + path : path;
}

// The processor a Windows binary was built for, from the machine field of its PE header; empty when the file is
// no Windows binary at all.
std::string BinaryMachine(const std::string& path) {
    FILE* file = OpenFile(path, "rb");
    if (!file)
        return std::string();
    // The start of the file is enough here: a PE header lying beyond these bytes is answered as no
    // Windows binary.
    unsigned char header[512] = {};
    const size_t size = std::fread(header, 1, sizeof(header), file);
    std::fclose(file);
    // The old DOS header is 0x40 bytes long and ends with the offset of the PE header, so a
    // shorter file cannot be read further.
    if (size < 0x40 || header[0] != 'M' || header[1] != 'Z')
        return std::string();
    // Little-endian: the bytes 0x80 0x00 put the PE header at 128.
    const size_t pe = header[0x3c] | header[0x3d] << 8;
    // The 6 bytes are the 4-byte signature and the 2-byte machine field after it; both must lie
    // within what was read.
    if (pe + 6 > size || std::memcmp(header + pe, "PE\0\0", 4) != 0)
        return std::string();
    switch (header[pe + 4] | header[pe + 5] << 8) {
    case 0x014c: return "32-bit x86";
    case 0x8664: return "64-bit x86";
    case 0xaa64: return "64-bit ARM";
    case 0x01c4: return "32-bit ARM";
    default: return "another processor";
    }
}

}  // namespace

// Takes the error code as an argument and calls no loader itself, so it builds on every platform.
// Each text ends with the number, so the system's own code is never lost.
std::string LoadFailureText(const std::string& path, unsigned long code) {
    const std::string prefix = "cannot load " + path + ": ";
    const std::string number = " (error " + std::to_string(code) + ")";
    // The loader says "module not found" (126) both for the file and for a DLL it needs: the file tells them apart.
    const bool there = KindOfPath(path) == PathKind::kFile;
    switch (code) {
    case 2:     // ERROR_FILE_NOT_FOUND
    case 3:     // ERROR_PATH_NOT_FOUND
    case 126:   // ERROR_MOD_NOT_FOUND
        // Nothing loadable at the path: a folder gets its own wording, since naming the folder
        // instead of the file inside it gives the same codes.
        if (!there)
            return prefix + (KindOfPath(path) == PathKind::kFolder ? "it is a folder, not the plugin's .dll"
                                                                    : "no such file") + number;
        return prefix + "a DLL it depends on is missing" + number;
    case 193: {  // ERROR_BAD_EXE_FORMAT
        // Windows gives one code both for a file that is no DLL and for a DLL of another
        // processor; the file's own header separates them.
        const std::string machine = BinaryMachine(path);
        if (machine.empty())
            return prefix + "it is not a Windows DLL" + number;
        return prefix + "it is a DLL for " + machine + ", and fxhost.exe is a 64-bit x86 program (a host loads only "
                        "DLLs of its own kind: take the 64-bit build)" + number;
    }
    case 127:   // ERROR_PROC_NOT_FOUND
        return prefix + "a DLL it depends on is of another version (it lacks a function the module calls)" + number;
    case 5:     // ERROR_ACCESS_DENIED
        return prefix + "Windows denies reading it (its permissions, or a security tool holding it)" + number;
    case 1114:  // ERROR_DLL_INIT_FAILED
        return prefix + "it failed while starting up" + number;
    default:
        return prefix + "Windows' loader failed" + number;
    }
}

namespace {

#if defined(_WIN32)
void* OpenLibrary(const std::string& path, std::string* error) {
    // The wide form: the ANSI one cannot spell every name ("é" outside the code page is error 126).
    HMODULE module = LoadLibraryW(Widen(LocalPath(path)).c_str());
    // The error code is fetched as an argument, before LoadFailureText looks at the file and could
    // change it.
    if (!module && error)
        *error = LoadFailureText(path, GetLastError());
    return reinterpret_cast<void*>(module);
}
void* FindSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* OpenLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW resolves every function at once, so a missing one fails here and not in the middle
    // of a render; RTLD_LOCAL keeps the plugin's symbols from serving libraries loaded later.
    void* handle = dlopen(LocalPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        // Reading dlerror also clears it, so the answer is kept and not asked for twice.
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown error");
    }
    return handle;
}
void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void CloseLibrary(void* handle) { dlclose(handle); }
#endif

// A field that fills its whole array has no terminating zero, so the search stops at size.
std::string FixedField(const char* field, size_t size) {
    size_t length = 0;
    while (length < size && field[length] != '\0')
        ++length;
    return std::string(field, length);
}

}  // namespace

// An exact saved name wins over any looser match, even one earlier in the list; only then do case,
// spaces and display names come in, so "sat boost" finds "Sat_Boost". Returns -1 when nothing
// matches.
int PluginDescription::Find(const std::string& parameterName) const {
    for (const ParameterDescription& parameter : parameters)
        if (parameter.name == parameterName)
            return static_cast<int>(parameter.index);
    for (const ParameterDescription& parameter : parameters)
        if (SameName(parameter.name, parameterName) || SameName(parameter.displayName, parameterName))
            return static_cast<int>(parameter.index);
    return -1;
}

const char* ParameterTypeName(uint32_t type) {
    switch (type) {
    case ffgl::kParamBoolean: return "boolean";
    case ffgl::kParamEvent: return "event";
    case ffgl::kParamRed: return "red";
    case ffgl::kParamGreen: return "green";
    case ffgl::kParamBlue: return "blue";
    case ffgl::kParamX: return "x";
    case ffgl::kParamY: return "y";
    case ffgl::kParamStandard: return "standard";
    case ffgl::kParamOption: return "option";
    case ffgl::kParamBuffer: return "buffer";
    case ffgl::kParamInteger: return "integer";
    case ffgl::kParamFile: return "file";
    case ffgl::kParamText: return "text";
    case ffgl::kParamHue: return "hue";
    case ffgl::kParamSaturation: return "saturation";
    case ffgl::kParamBrightness: return "brightness";
    case ffgl::kParamAlpha: return "alpha";
    default: return "unknown";
    }
}

// Replaces the module loaded before, which is gone even if the new one fails. The checks run in
// order: the library opens, it has plugMain, its info record is FFGL 2.x, and it initialises.
bool PluginModule::Load(const std::string& path, std::string* error) {
    Unload();
    handle = OpenLibrary(path, error);
    if (!handle)
        return false;
    plugMain = reinterpret_cast<PlugMainFn>(FindSymbol(handle, "plugMain"));
    // Optional: a module without this export still loads, and SetLogCallback then returns false.
    setLog = reinterpret_cast<SetLogFn>(FindSymbol(handle, "SetLogCallback"));
    if (!plugMain) {
        if (error)
            *error = path + " is not a FFGL module: it has no plugMain";
        CloseLibrary(handle);
        handle = nullptr;
        return false;
    }
    // The version is checked before initialising, so a plugin of another interface is never sent
    // the version 2 call.
    const auto* info = static_cast<const ffgl::PluginInfo*>(Call(ffgl::kGetInfo, 0u).PointerValue);
    if (!info || info->apiMajor != 2) {
        if (error)
            *error = path + ": the info record is missing or not FFGL 2.x";
        Unload();
        return false;
    }
    if (Call(ffgl::kInitialiseV2, 0u).UIntValue != FF_SUCCESS) {
        if (error)
            *error = path + ": initialise (code 34) failed";
        Unload();
        return false;
    }
    return true;
}

// The plugin is told to deinitialise while its code is still mapped; closing first would leave
// plugMain pointing at nothing. With the pointers cleared, a second Unload does nothing.
void PluginModule::Unload() {
    if (plugMain)
        Call(ffgl::kDeinitialise, 0u);
    if (handle)
        CloseLibrary(handle);
    handle = nullptr;
    plugMain = nullptr;
    setLog = nullptr;
}

// All overloads need plugMain set and do not test for it.
ffgl::FFMixed PluginModule::Call(uint32_t code, ffgl::FFMixed input, void* instance) const {
    return plugMain(code, input, instance);
}

ffgl::FFMixed PluginModule::Call(uint32_t code, uint32_t input, void* instance) const {
    ffgl::FFMixed value;
    // The integer covers only part of the union on a 64-bit build, so the whole is cleared first.
    value.PointerValue = nullptr;
    value.UIntValue = input;
    return plugMain(code, value, instance);
}

ffgl::FFMixed PluginModule::Call(uint32_t code, const void* input, void* instance) const {
    ffgl::FFMixed value;
    // The union has no const pointer. Some requests answer by writing through it, as kGetRange
    // does in Describe, so those callers must pass an object that may be changed.
    value.PointerValue = const_cast<void*>(input);
    return plugMain(code, value, instance);
}

bool PluginModule::SetLogCallback(LogCallback callback) const {
    if (!setLog)
        return false;
    setLog(callback);
    return true;
}

// Fills a local description and moves it to out at the very end, so a failure leaves out
// untouched. The module must be loaded; instance may be null.
bool PluginModule::Describe(PluginDescription* out, void* instance, std::string* error) const {
    const auto* info = static_cast<const ffgl::PluginInfo*>(Call(ffgl::kGetInfo, 0u).PointerValue);
    const auto* extended = static_cast<const ffgl::PluginExtendedInfo*>(Call(ffgl::kGetExtendedInfo, 0u).PointerValue);
    if (!info || !extended) {
        if (error)
            *error = "the module answers no info record";
        return false;
    }
    PluginDescription d;
    d.id = FixedField(info->uniqueId, sizeof(info->uniqueId));
    d.name = FixedField(info->name, sizeof(info->name));
    d.type = info->type;
    d.apiMajor = info->apiMajor;
    d.apiMinor = info->apiMinor;
    d.versionMajor = extended->versionMajor;
    d.versionMinor = extended->versionMinor;
    d.minInputs = Call(ffgl::kGetPluginCaps, static_cast<uint32_t>(ffgl::kCapMinInputFrames)).UIntValue;
    d.maxInputs = Call(ffgl::kGetPluginCaps, static_cast<uint32_t>(ffgl::kCapMaxInputFrames)).UIntValue;

    const uint32_t count = Call(ffgl::kGetNumParameters, 0u).UIntValue;
    // The upper limit keeps a nonsensical answer from driving the loop below.
    if (count == FF_FAIL || count > 10000) {
        if (error)
            *error = "the module answers no parameter count";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ParameterDescription p;
        p.index = i;
        const char* name = static_cast<const char*>(Call(ffgl::kGetParameterName, i).PointerValue);
        if (!name) {
            if (error)
                *error = "parameter " + std::to_string(i) + " has no name";
            return false;
        }
        p.name = name;
        // The saved name stands in until the plugin gives a display name, so displayName is filled
        // either way.
        p.displayName = p.name;
        p.type = Call(ffgl::kGetParameterType, i).UIntValue;
        p.defaultValue = ffgl::BitsFloat(Call(ffgl::kGetParameterDefault, i).UIntValue);
        // The request names the parameter and receives the answer in the same struct; the limits
        // are copied only when the plugin reports success.
        ffgl::Range range{i, 0.0f, 1.0f};
        if (Call(ffgl::kGetRange, &range).UIntValue == FF_SUCCESS) {
            p.minValue = range.min;
            p.maxValue = range.max;
        }
        if (p.type == ffgl::kParamOption) {
            const uint32_t elements = Call(ffgl::kGetNumElements, i).UIntValue;
            // Without the FF_FAIL test, a failed count would be taken as a huge number of options.
            for (uint32_t e = 0; e < elements && elements != FF_FAIL; ++e) {
                ffgl::ElementRef ref{i, e};
                const char* label = static_cast<const char*>(Call(ffgl::kGetElementLabel, &ref).PointerValue);
                // A missing label becomes an empty one and is not skipped, so options and
                // optionValues keep matching indices.
                p.options.push_back(label ? label : "");
                p.optionValues.push_back(ffgl::BitsFloat(Call(ffgl::kGetElementValue, &ref).UIntValue));
            }
        }
        // This request goes to a live instance; without one the saved name remains.
        if (instance) {
            char buffer[256] = {};
            // The plugin is offered one byte less than the zeroed buffer holds, so a text of 255
            // characters still ends in a zero.
            ffgl::ParameterText request{i, {buffer, sizeof(buffer) - 1}};
            if (Call(ffgl::kGetParameterDisplayName, &request, instance).UIntValue == FF_SUCCESS)
                p.displayName = buffer;
        }
        d.parameters.push_back(std::move(p));
    }
    *out = std::move(d);
    return true;
}

// Has the shape SetLogCallback expects and adds the line break itself.
void LogPluginToStderr(const char* message) { std::fprintf(stderr, "plugin: %s\n", message); }
