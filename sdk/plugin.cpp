#include "sdk/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/internal_program.h"
#include "sdk/log.h"
#include "sdk/scoped.h"
#include "sdk/shared_programs.h"

namespace ffglqs {

const char* const kFragmentHeader =
    "#version 410 core\n"
    "out vec4 fragColor;\n"
    "uniform vec2 resolution;\n"
    "uniform float time;\n"
    "uniform float deltaTime;\n"
    "uniform int frame;\n"
    "uniform float bpm;\n"
    "uniform float phase;\n";

const char* const kEffectInputDeclarations =
    "in vec2 i_uv;\n"
    "uniform sampler2D inputTexture;\n";

const char* const kEffectVertexShader =
    "#version 410 core\n"
    "layout(location = 0) in vec4 vPosition;\n"
    "layout(location = 1) in vec2 vUV;\n"
    "uniform vec2 maxUV;\n"
    "out vec2 i_uv;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vPosition;\n"
    "    i_uv = vUV * maxUV;\n"
    "}\n";


Plugin::Plugin() = default;
Plugin::~Plugin() = default;

const char* Plugin::VertexShaderCode() const { return ffglex::kInternalVertexShader.text; }

void Plugin::AddParam(std::shared_ptr<Param> param) { params.push_back(std::move(param)); }

Param* Plugin::GetParam(const char* name) const {
    for (const auto& param : params)
        if (param->GetName() == name)
            return param.get();
    return nullptr;
}

ffglex::ShaderSource Plugin::BuildFragmentSource(const ffglex::ShaderSource& body) const {
    std::string uniforms;
    for (const auto& param : params)
        uniforms += "uniform float " + param->GetName() + ";\n";
    ffglex::ShaderSource source;
    source.Add(kFragmentHeader, "<sdk header>").Add(InputDeclarations(), "<inputs>").Add(uniforms, "<parameters>");
    source.Append(body);
    return source;
}

std::string Plugin::BuildFragmentText(const std::string& body) const {
    return BuildFragmentSource(ffglex::ShaderSource(body)).Text();
}

FFResult Plugin::InitGL(const ffgl::Viewport& viewport) {
    if (glReady || !ffglex::HoldCurrentContext(&glContext))
        return FF_FAIL;
    bool ready = false;
    try {
        ready = shader.Compile(ffglex::ShaderSource(VertexShaderCode(), "<sdk vertex>"),
                               BuildFragmentSource(fragmentShaderCode)) &&
                quad.Initialise() && Init() == FF_SUCCESS;
    } catch (...) {
        // An allocation refused while building a program text: a failure like a compile error.
        ready = false;
    }
    if (!ready) {
        // The teardown runs Clean, which releases whatever Init made before it stopped.
        glReady = true;
        DeInitGL();
        return FF_FAIL;
    }
    glReady = true;
    currentViewport = viewport;
    return FF_SUCCESS;
}

FFResult Plugin::DeInitGL() {
    // A host may free an instance with another context current (shutdown paths do): there the instance's names
    // are nobody's or the host's own objects, so they are forgotten, a leak in a context that is probably going
    // away, rather than deleted. Only the identity counts: a context of the same share group still has its
    // own vertex arrays, framebuffers and queries under the same numbers.
    const bool own = glContext == ffglex::CurrentContextIdentity();
    {
        ffglex::ScopedForgetGLObjects forget(!own);
        shader.FreeGLResources();
        quad.Release();
        if (glReady)
            Clean();
    }
    if (!own && glReady)
        ffglex::Log("Orvi Tintward: an instance was freed with another GL context current; its GL objects were "
                    "left undeleted");
    ffglex::LetGoOfContext(glContext);
    glContext = nullptr;
    glReady = false;
    return FF_SUCCESS;
}

bool Plugin::SetHostTime(double seconds) {
    if (!std::isfinite(seconds))
        return false;
    sentTime.store(seconds, std::memory_order_relaxed);
    return true;
}

uint64_t Plugin::PackBeat(float newBpm, float newBarPhase) {
    return uint64_t{ffgl::FloatBits(newBpm)} << 32 | ffgl::FloatBits(newBarPhase);
}

bool Plugin::SetBeatInfo(float newBpm, float newBarPhase) {
    if (!std::isfinite(newBpm) || !std::isfinite(newBarPhase))
        return false;
    sentBeat.store(PackBeat(newBpm, newBarPhase), std::memory_order_relaxed);
    return true;
}

void Plugin::TakeHostValues() {
    const double sent = sentTime.load(std::memory_order_relaxed);
    if (!std::isnan(sent)) {
        hostTime = sent;
        hostTimeSet = true;
    }
    const uint64_t beat = sentBeat.load(std::memory_order_relaxed);
    bpm = ffgl::BitsFloat(static_cast<uint32_t>(beat >> 32));
    barPhase = ffgl::BitsFloat(static_cast<uint32_t>(beat));
    for (const auto& param : params)
        param->TakeFrameValue();
}

void Plugin::SendDefaultUniforms(ffglex::Shader& program) {
    program.Set("resolution", static_cast<float>(currentViewport.width), static_cast<float>(currentViewport.height));
    program.Set("time", clockTime);
    program.Set("deltaTime", clockDelta);
    program.SetInt("frame", frameCount);
    program.Set("bpm", bpm);
    program.Set("phase", barPhase);
}

void Plugin::SendParams(ffglex::Shader& program) {
    for (const auto& param : params)
        program.Set(param->GetName().c_str(), param->FrameValue());
}

// A frame called in a context other than the instance's is no frame the protocol allows, and in it the
// instance's names are nobody's (an unshared context) or, for vertex arrays and framebuffers, which a share
// group does not share, the host's own objects under the same numbers. So the context is compared before any GL
// call of the frame; only the identity counts, as at the teardown. An instance whose context could not be told
// (the platform names none, or the driver has no object labels) cannot tell another one either, and draws.
bool Plugin::InOwnContext() {
    if (!glContext || glContext == ffglex::CurrentContextIdentity())
        return true;
    if (!otherContextSaid) {
        otherContextSaid = true;
        ffglex::Log("Orvi Tintward: a frame was called with another GL context current than the one the instance "
                    "was made in; it draws nothing there");
    }
    return false;
}

FFResult Plugin::ProcessOpenGL(const ffgl::ProcessOpenGL& frame) {
    if (!glReady || !InOwnContext())
        return FF_FAIL;
    TakeHostValues();
    // The clock follows the host's time when it sends one, else it steps 1/60 s per frame.
    const float now = hostTimeSet ? static_cast<float>(hostTime) : static_cast<float>(frameCount) / 60.0f;
    clockDelta = frameCount == 0 ? 0.0f : std::fmax(now - clockTime, 0.0f);
    clockTime = now;

    // A fresh context has no program in use, and the frame leaves none; a host that had one of its own in use
    // gets it back, also when the frame throws.
    struct HostProgram {
        GLint program = 0;
        HostProgram() { glGetIntegerv(GL_CURRENT_PROGRAM, &program); }
        ~HostProgram() {
            if (program != 0)
                glUseProgram(static_cast<GLuint>(program));
        }
    } hostProgram;
    FFResult result;
    {
        ffglex::ScopedShaderBinding bindProgram(shader.GetGLID());
        SendDefaultUniforms(shader);
        SendParams(shader);
        Update();
        result = Render(frame);
    }
    ++frameCount;
    return result;
}

Effect::Effect() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

const char* Effect::VertexShaderCode() const { return kEffectVertexShader; }
const char* Effect::InputDeclarations() const { return kEffectInputDeclarations; }

// ---------------------------------------------------------------------------------------------------------
// Registration

namespace {
struct Registration {
    PluginFactory factory = nullptr;
    ffgl::PluginInfo info{};
    ffgl::PluginExtendedInfo extended{};
    const PluginThumbnail* thumbnail = nullptr;
};

Registration& TheRegistration() {
    static Registration registration;
    return registration;
}

void CopyField(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text)
        std::memcpy(field, text, std::min(size, std::strlen(text)));
}
}  // namespace

PluginRegistration::PluginRegistration(PluginFactory factory, const PluginIdentity& identity,
                                       const PluginThumbnail* thumbnail) {
    Registration& registration = TheRegistration();
    registration.factory = factory;
    // A picture without pixels or without area is no picture: the host is told there is none.
    registration.thumbnail =
        thumbnail && thumbnail->rgba && thumbnail->width > 0 && thumbnail->height > 0 ? thumbnail : nullptr;
    registration.info.apiMajor = identity.apiMajor;
    registration.info.apiMinor = identity.apiMinor;
    CopyField(registration.info.uniqueId, sizeof(registration.info.uniqueId), identity.uniqueId);
    CopyField(registration.info.name, sizeof(registration.info.name), identity.name);
    registration.info.type = identity.type;
    registration.extended.versionMajor = identity.versionMajor;
    registration.extended.versionMinor = identity.versionMinor;
    registration.extended.description = identity.description ? identity.description : "";
    registration.extended.about = identity.about ? identity.about : "";
    registration.extended.extendedDataSize = 0;
    registration.extended.extendedData = nullptr;
}

const ffgl::PluginInfo* GetPluginInfo() {
    return TheRegistration().factory ? &TheRegistration().info : nullptr;
}

const ffgl::PluginExtendedInfo* GetPluginExtendedInfo() {
    return TheRegistration().factory ? &TheRegistration().extended : nullptr;
}

const PluginThumbnail* GetPluginThumbnail() {
    return TheRegistration().factory ? TheRegistration().thumbnail : nullptr;
}

Plugin* CreatePluginInstance() {
    return TheRegistration().factory ? TheRegistration().factory() : nullptr;
}

}  // namespace ffglqs
