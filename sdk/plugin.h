#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sdk/ffgl.h"
#include "sdk/params.h"
#include "sdk/quad.h"
#include "sdk/shader.h"

namespace ffglqs {

// The plugin base. The dispatcher drives it; derived classes override the GL hooks.
class Plugin {
public:
    Plugin();
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Host-facing operations, called by the dispatcher with the host's context current where GL is involved.
    FFResult InitGL(const ffgl::Viewport& viewport);
    FFResult DeInitGL();
    FFResult ProcessOpenGL(const ffgl::ProcessOpenGL& frame);
    // Hosts send time and beat info from threads of their own (an audio thread, a UI thread) while the GL
    // thread renders: these only store, without a lock, and the next frame to begin takes what they stored.
    bool SetHostTime(double seconds);
    bool SetBeatInfo(float newBpm, float newBarPhase);
    void Resize(const ffgl::Viewport& viewport) { currentViewport = viewport; }

    size_t GetParamCount() const { return params.size(); }
    Param* GetParamAt(size_t index) const { return index < params.size() ? params[index].get() : nullptr; }
    int GetMinInputs() const { return minInputs; }
    int GetMaxInputs() const { return maxInputs; }

    // Program text as the SDK compiles it: header, input declarations, one float uniform per parameter, body.
    // The pieces are "<sdk header>", "<inputs>" and "<parameters>", then the body's own.
    ffglex::ShaderSource BuildFragmentSource(const ffglex::ShaderSource& body) const;
    std::string BuildFragmentText(const std::string& body) const;
    // What the effect program gets before every frame, for another program of the effect: the standard
    // uniforms and every parameter value, sent to the bound program.
    void SendEffectUniforms(ffglex::Shader& program) {
        SendDefaultUniforms(program);
        SendParams(program);
    }
    const std::string& GetFragmentShaderCode() const { return fragmentShaderCode.Text(); }

protected:
    virtual FFResult Init() { return FF_SUCCESS; }
    virtual FFResult Render(const ffgl::ProcessOpenGL& frame) = 0;
    virtual void Clean() {}
    virtual void Update() {}
    virtual const char* VertexShaderCode() const;
    virtual const char* InputDeclarations() const { return ""; }

    void AddParam(std::shared_ptr<Param> param);
    Param* GetParam(const char* name) const;   // null when no parameter has that name
    void SetMinInputs(int count) { minInputs = count; }
    void SetMaxInputs(int count) { maxInputs = count; }

    // The standard uniforms and every parameter value, sent to the bound program.
    void SendDefaultUniforms(ffglex::Shader& program);
    void SendParams(ffglex::Shader& program);

    ffglex::ShaderSource fragmentShaderCode;
    ffglex::Shader shader;
    ffglex::ScreenQuad quad;
    ffgl::Viewport currentViewport{0, 0, 0, 0};
    // The host's time, tempo and bar phase as they stood when the frame began, with every parameter's
    // FrameValue: written only there, so one frame sees one set of them however often the host sends new ones.
    double hostTime = 0.0;
    bool hostTimeSet = false;
    float bpm = 120.0f;
    float barPhase = 0.0f;

    // The SDK's own clock, advanced once per processed frame.
    float clockTime = 0.0f;
    float clockDelta = 0.0f;
    int frameCount = 0;

private:
    // What the host sent last, from whichever thread. Each is one lock-free atomic, so a frame never waits for a
    // setter nor a setter for a frame, and tempo and phase, sent together, arrive together. NaN: no time yet.
    static uint64_t PackBeat(float newBpm, float newBarPhase);
    void TakeHostValues();
    std::atomic<double> sentTime{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<uint64_t> sentBeat{PackBeat(120.0f, 0.0f)};
    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
                  "host values are set without a lock");

    std::vector<std::shared_ptr<Param>> params;
    int minInputs = 1;
    int maxInputs = 1;
    bool glReady = false;
    // The identity of the context the instance was made in (ffglex::CurrentContextIdentity): its GL objects
    // are deleted only while that context is current, and its frames run only there.
    const void* glContext = nullptr;
    bool InOwnContext();
    // A frame in another context was logged: the log says it once per instance.
    bool otherContextSaid = false;
};

// An effect: one or more input textures, sampled through "i_uv" scaled by "maxUV".
class Effect : public Plugin {
public:
    Effect();

protected:
    const char* VertexShaderCode() const override;
    const char* InputDeclarations() const override;
};

// The SDK's fragment header, effect header and effect vertex shader, for code that composes program texts.
extern const char* const kFragmentHeader;
extern const char* const kEffectInputDeclarations;
extern const char* const kEffectVertexShader;

// Identity of the module's one plugin, recorded by a static registration object at load.
struct PluginIdentity {
    const char* uniqueId;
    const char* name;
    uint32_t apiMajor;
    uint32_t apiMinor;
    uint32_t versionMajor;
    uint32_t versionMinor;
    ffgl::PluginType type;
    const char* description;
    const char* about;
};

// The picture a host shows for the plugin in its effect browser: width * height pixels of straight 8-bit RGBA,
// top row first, in storage that lives as long as the module.
struct PluginThumbnail {
    uint32_t width;
    uint32_t height;
    const uint8_t* rgba;
};

using PluginFactory = Plugin* (*)();

class PluginRegistration {
public:
    PluginRegistration(PluginFactory factory, const PluginIdentity& identity,
                       const PluginThumbnail* thumbnail = nullptr);
};

// Module-wide registration lookups (null before registration, and for a plugin without a thumbnail).
const ffgl::PluginInfo* GetPluginInfo();
const ffgl::PluginExtendedInfo* GetPluginExtendedInfo();
const PluginThumbnail* GetPluginThumbnail();
Plugin* CreatePluginInstance();

}  // namespace ffglqs
