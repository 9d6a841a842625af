#pragma once
// A FFGL module loaded from disk and spoken to only through its plugMain, as a host does.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/ffgl.h"

struct ParameterDescription {
    uint32_t index = 0;
    std::string name;
    std::string displayName;
    uint32_t type = 0;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<std::string> options;     // option labels in order (option parameters only)
    std::vector<float> optionValues;
};

struct PluginDescription {
    std::string id;
    std::string name;
    uint32_t type = 0;
    uint32_t apiMajor = 0, apiMinor = 0;
    uint32_t versionMajor = 0, versionMinor = 0;
    uint32_t minInputs = 0, maxInputs = 0;
    std::vector<ParameterDescription> parameters;

    // Index of the parameter with that name, or -1: the saved name as it is, else the saved or the display name
    // in any case, with spaces or underscores (see name_match.h).
    int Find(const std::string& parameterName) const;
};

const char* ParameterTypeName(uint32_t type);

// What Windows' loader meant by the error code of a module that would not load (GetLastError after LoadLibraryW),
// in a user's words: the file missing, a DLL built for another processor (the file's own header says which), a
// DLL it needs missing. path is read for the second.
std::string LoadFailureText(const std::string& path, unsigned long code);

// The log callback the tools give a module: each message as one line "plugin: ..." on the error stream.
void LogPluginToStderr(const char* message);

class PluginModule {
public:
    PluginModule() = default;
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;
    ~PluginModule() { Unload(); }

    // Loads the module, finds plugMain, checks the info record (API major 2) and initialises it (code 34).
    bool Load(const std::string& path, std::string* error);
    // Deinitialises (code 2) and unloads.
    void Unload();
    bool IsLoaded() const { return plugMain != nullptr; }

    ffgl::FFMixed Call(uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const;
    ffgl::FFMixed Call(uint32_t code, uint32_t input, void* instance = nullptr) const;
    ffgl::FFMixed Call(uint32_t code, const void* input, void* instance = nullptr) const;

    // Identity and parameters through the global calls; display names need a live instance (may be null).
    bool Describe(PluginDescription* out, void* instance, std::string* error) const;

    using LogCallback = void (*)(const char*);
    bool SetLogCallback(LogCallback callback) const;

private:
    using PlugMainFn = ffgl::FFMixed (*)(uint32_t, ffgl::FFMixed, void*);
    using SetLogFn = void (*)(LogCallback);
    void* handle = nullptr;
    PlugMainFn plugMain = nullptr;
    SetLogFn setLog = nullptr;
};
