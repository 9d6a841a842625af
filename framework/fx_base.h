#pragma once
// The effect framework every OrvFX effect derives from. It holds the stages of the frame, each of which owns its
// programs, targets and warm-ups: the input stage, the mask, motion and physics fields, the echo history, the pre
// pass and the state memory, the scaled output and the debris system. Init creates their programs, the frame
// runs in order those whose outputs something of it reads (framework/frame_driver.cpp, framework/frame_graph.h)
// and Clean releases them.
#include <string>

#include "analysis/history.h"
#include "analysis/input_stage.h"
#include "analysis/look_fields.h"
#include "analysis/mask_field.h"
#include "analysis/motion_field.h"
#include "analysis/physics_field.h"
#include "analysis/reach_field.h"
#include "analysis/pre_pass.h"
#include "analysis/state_memory.h"
#include "debris/debris_system.h"
#include "diagnostics/pass_timers.h"
#include "diagnostics/perf_stats.h"
#include "framework/effect_variants.h"
#include "framework/frame_clock.h"
#include "framework/frame_graph.h"
#include "framework/frame_params.h"
#include "framework/reach_stencil.h"
#include "framework/scaled_output.h"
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

protected:
    // Called once by the derived constructor after it registered its own parameters.
    void SetupEffect(const ffglex::GLSLFile& source, bool make3D, int debrisMaterialRow, int maskDefault);
    void SetupEffect(const char* source, bool make3D, int debrisMaterialRow, int maskDefault);
    // Facilities, switched on only from a derived constructor before SetupEffect.
    void EnableHistory(int count, float scale = 0.5f, float interval = 0.1f);
    void EnableState(float scale = 1.0f, int iterations = 1);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    // For an effect whose own main draws transparent black wherever everything it reads is transparent black:
    // the frame then forms the reach field and the effect program returns at once where nothing within reach is
    // other than transparent.
    void EnableReachSkip() { reachSkip = true; }

    // Configuration, fixed by the constructor.
    bool motionEnabled = false;
    bool frameworkOwnsMotion = false;
    bool reachSkip = false;
    // From about this many pixels of the effect pass on, drawing the still body by a build without the low-pass
    // saves more on a software rasteriser (8 of the 9 taps over most of a still picture) than marking it costs
    // (the wider reach passes, a mark pass and a second draw): measured, it lost at 1280 x 720, came out even at
    // 1920 x 1080 and saved a tenth of the frame at 3840 x 2160.
    static constexpr double kStillBodyPixels = 3.0e6;
    double stillBodyPixels = kStillBodyPixels;   // a test seam: 0 draws the still body so at any size
    // Test seam: false runs every pass the settings ask for, read or not, as the frame did before it culled.
    bool cullPasses = true;
    // The frame's passes that ran on the last frame; none before the first.
    bool passRan[kFramePassCount] = {};

    // The stages, in the order the frame runs them.
    InputStage inputStage;
    MaskField maskField;
    MotionField motionField;
    PhysicsField physicsField;
    LookFields lookFields;
    ReachField reach;
    ReachStencil reachStencil;
    EchoHistory history;
    PrePass prePass;
    StateMemory stateMemory;
    ScaledOutput scaledOutput;
    DebrisSystem debris;

    EffectVariants effectVariants;
    FrameClock clock;
    PerfStats perf;
    PassTimers passTimers;

private:
    // What one frame knows after its first steps.
    struct FrameContext {
        HostPicture host;
        FrameFields fields;
        SavedViewport viewport;
        float renderScale = 1.0f;
        TargetSize work{16, 16};
        int workHeightUnclamped = 16;
        bool reachFormed = false;   // "physDisp" carries the reach field
        bool stillBody = false;     // and marks the still body, which a build without the low-pass draws
        ffglex::Shader* variant = nullptr;   // the effect build that draws, null for the full program
    };
    // Where the effect pass drew; NotDrawn when its textures could not all be bound, which fails the frame.
    enum class EffectTarget { NotDrawn, Direct, Scaled, Debris };

    bool EnsureFieldTargets();
    FrameContext BeginFrame(const ffgl::Texture& input, const FrameParams& settings);
    EffectTarget RunEffectPass(const FrameContext& frame, const FrameParams& settings, ffglex::BuildBudget& builds);
    // Which passes this frame runs (framework/frame_graph.h), from the settings and what the effect build samples.
    FramePlan PlanFrame(const FrameContext& frame, const FrameParams& settings, const InputStageSettings& stage);
    // A stage with a history that did not run on the frame before starts as a newly made one.
    void StartOverWhatComesBack(const FramePlan& plan);
    // The instance's first frame runs every pass it is asked for, so that their programs' first draws (where a
    // software rasteriser generates their code) come at instantiation, not at a later switch.
    bool firstFrameDone = false;

    // Which parts of the look fields the effect program can read: set by SetupEffect from its composed text.
    LookParts LookPartsFor(const FrameParams& settings) const;
    // The Studio 3D look draws this frame; the effect pass's height over its width (the larger, where it may be
    // drawn at either of two sizes).
    bool StudioDraws(const FrameParams& settings) const;
    static float ReachAspect(const FrameContext& frame);
    LookParts lookReads;
    // The effect draws the Studio 3D look itself, whatever "Studio_3D" says.
    bool lookStudioAlways = false;
    // The generated main low-passes the inertia displacement, and only it reads "Inertia".
    bool genericInertia = false;

    ffglex::ShaderSource preSource;
    ffglex::ShaderSource stateSource;
    ffglex::ShaderSource lookSources[2];
    FrameParamReader paramReader;
};
