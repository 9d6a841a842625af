#pragma once
// The effect framework every OrvFX effect derives from: analysis fields, effect composition, frame driver.
#include <string>

#include "diagnostics/perf_stats.h"
#include "framework/fullscreen_pass.h"
#include "framework/render_targets.h"
#include "sdk/plugin.h"

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    FFResult Init() override;
    FFResult Render(const ffgl::ProcessOpenGL& frame) override;
    void Clean() override;

    // Hooks for derived effects; empty by default.
    virtual void OnBeforeDraw() {}
    virtual void OnAfterDraw() {}
    virtual void OnFieldsReady() {}
    virtual void ReservedHook1(GLuint effectProgram) {}
    virtual void ReservedHook2() {}

    // Diagnostics frame bracket (the performance log).
    void PerfFrameBegin();
    void PerfFrameEnd(int viewportWidth, int viewportHeight, float renderScale);

    // Debris targets at the work size; true when every debris target exists at that size.
    bool EnsureDebrisTargets(int width, int height);

protected:
    // Called once by the derived constructor after it registered its own parameters. A compile error in the
    // effect names source.name; a plain text is named "<effect>".
    void SetupEffect(const ffglex::GLSLFile& source, bool make3D, int debrisMaterialRow, int maskDefault);
    void SetupEffect(const char* source, bool make3D, int debrisMaterialRow, int maskDefault);
    // Facilities, switched on only from a derived constructor before SetupEffect.
    void EnableHistory(int count, float scale = 0.5f, float interval = 0.1f);
    void EnableState(float scale = 1.0f, int iterations = 1);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);

    // Current value of a parameter by name, or the fallback when the effect has no such parameter.
    float ParamValue(const char* name, float fallback) const;

    // Configuration and facility switches.
    int debrisMaterial = 0;
    bool motionEnabled = false;
    bool frameworkOwnsMotion = false;
    bool stateEnabled = false;
    ffglex::ShaderSource stateSource;
    float stateScale = 1.0f;
    int stateIterations = 1;
    bool preEnabled = false;
    ffglex::ShaderSource preSource;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    int historyCount = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;

    // Programs.
    ffglex::Shader maskProgram;
    ffglex::Shader blurProgram;
    ffglex::Shader motionProgram;
    ffglex::Shader stateProgram;
    ffglex::Shader preProgram;
    ffglex::Shader echoCopyProgram;
    ffglex::Shader physicsProgram;
    ffglex::Shader debrisSimProgram;
    ffglex::Shader debrisRenderProgram;
    ffglex::Shader debrisAtlasProgram;
    ffglex::Shader inputStabProgram;
    ffglex::Shader fieldStabProgram;
    ffglex::Shader revealProgram;
    ffglex::Shader blitProgram;

    // Analysis targets.
    ffglex::Framebuffer maskTarget;
    ffglex::Framebuffer blurScratch;
    TargetPair stabField;
    WarmUp stabFieldWarm;
    TargetPair motionField;
    WarmUp motionWarm;
    TargetPair physics;           // rg body velocity, ba inertial displacement
    TargetPair physicsVelocity;   // spring velocity and the previous signal; shares physics.index
    WarmUp physicsWarm;
    TargetPair stabInput;
    WarmUp stabInputWarm;
    TargetSize stabInputSize;
    TargetPair reveal;
    WarmUp revealWarm;

    // Facility targets.
    ffglex::Framebuffer echoTargets[4];
    int echoWriteIndex = 0;
    TargetSize echoSize;
    ffglex::Framebuffer preTarget;
    TargetSize preSize;
    TargetPair stateTargets;
    TargetSize stateSize;
    ffglex::Framebuffer scaledTarget;
    TargetSize scaledSize;

    // Debris.
    ffglex::Framebuffer debrisPicture;
    TargetPair debrisState[4];
    TargetPair debrisAtlas;
    int debrisIndex = 0;
    TargetSize debrisSize;
    float debrisTime = 0.0f;
    int debrisFrame = 0;

    // Timers and cross-frame values.
    int fieldWidth = 0;
    int fieldHeight = 0;
    double lastHostTime = -1.0;
    float frameDt = 1.0f / 60.0f;
    double echoLastCapture = -1.0;
    double echoCaptureTime[4] = {0.0, 0.0, 0.0, 0.0};
    double stateLastTime = -1.0;
    float stateDt = 1.0f / 60.0f;
    float barCounter = 0.0f;
    float lastBarPhase = 0.0f;
    bool inputStabWasActive = false;
    bool revealWasActive = false;

    PerfStats perf;

private:
    // What one frame knows after its first steps.
    struct FrameContext {
        const ffgl::Texture* input = nullptr;
        GLuint picture = 0;
        int allocatedWidth = 1;
        int allocatedHeight = 1;
        float maxU = 1.0f;
        float maxV = 1.0f;
        float texelX = 0.0f;
        float texelY = 0.0f;
        float maskMode = 0.0f;
        float lumaKey = 0.12f;
        SavedViewport viewport;
        float renderScale = 1.0f;
        int workWidth = 16;
        int workHeight = 16;
        int workHeightUnclamped = 16;
        float beatClock = 0.0f;
        bool beatAdvanced = false;
    };
    enum class EffectTarget { Direct, Scaled, Debris };

    void ComposeEffectShader(const ffglex::GLSLFile& source, bool make3D);
    bool RevealRequested() const;
    void AdvanceBeatClock(FrameContext& frame);

    bool AllocateFieldTargets(int width, int height);
    void RunInputStage(FrameContext& frame);
    bool EnsureInputStageTargets(int width, int height);
    void RunFieldPasses(const FrameContext& frame);
    void RunMotionField(const FrameContext& frame);
    void UpdateFrameDt();
    void RunPhysics(const FrameContext& frame);
    void RunHistoryCapture(FrameContext& frame);
    void RunPrePass(FrameContext& frame);
    void RunStatePasses(FrameContext& frame);
    EffectTarget RunEffectPass(FrameContext& frame);
    void RunBlit(const FrameContext& frame);
    void RunDebrisPasses(const FrameContext& frame);
    void BindFacilityTextures(ScopedPassTextures& textures, const FrameContext& frame, bool withState, bool withPre);
};
