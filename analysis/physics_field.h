#pragma once
// The physics field: the subject's motion as a body velocity (rg, uv per second) and a sprung inertial
// displacement (ba, uv), stepped once per frame from the mask field.
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

class PhysicsField {
public:
    PhysicsField() = default;
    PhysicsField(const PhysicsField&) = delete;
    PhysicsField& operator=(const PhysicsField&) = delete;

    bool CreatePrograms();
    // Both pairs and the displacement at the field size, cleared when (re)made: the body starts at rest.
    bool EnsureTargets(TargetSize size, bool* made);
    // One step of dt seconds from the newest mask field; inertia: "Inertia".
    void Run(const ffglex::ScreenQuad& quad, GLuint maskField, float dt, float inertia, const SavedViewport& restore);
    void Release();
    // Forgets the body's motion: every target cleared and the warm-up restarted, as when they were made.
    void StartOver();

    // The newest physics field: what later passes read as "physField".
    GLuint Field() const { return physics.NewestTexture(); }
    // Its displacement alone, two channels: what the effect reads as "physDisp".
    GLuint DisplacementField() const { return displacement.GetTextureHandle(); }
    const ffglex::Framebuffer& Displacement() const { return displacement; }
    const ffglex::Framebuffer& Gradient() const { return gradient; }
    const TargetPair& Physics() const { return physics; }
    const TargetPair& Velocity() const { return velocity; }
    const WarmUp& Warm() const { return warm; }
    int ReadyPrograms() const { return gradientProgram.IsReady() + program.IsReady(); }

private:
    ffglex::Shader gradientProgram;
    ffglex::Shader program;
    ffglex::Framebuffer gradient;       // the window's measurements per field texel
    ffglex::Framebuffer displacement;   // ba of the newest physics field as rg
    TargetPair physics;                 // rg body velocity, ba inertial displacement
    TargetPair velocity;                // spring velocity and the previous signal; follows physics.index
    WarmUp warm;
    TargetSize size;
};

bool CompilePhysicsGradientProgram(ffglex::Shader& program);
bool CompilePhysicsProgram(ffglex::Shader& program);

// How one physics step reaches its two targets. Both forms compute the same values from the same inputs.
enum class PhysicsStepForm {
    // One pass writes P into physicsTarget and V into velocityTarget (two colour attachments).
    SinglePass,
    // The plain form: the program runs twice, stage 0 writing V, stage 1 writing P.
    TwoPasses,
};

// The window's measurements reach this many texels beyond the field on every side: its farthest point, three
// texels out, and the filter's one.
constexpr int kGradientMargin = 4;
inline TargetSize GradientTargetSize(TargetSize field) {
    return TargetSize{field.width + 2 * kGradientMargin, field.height + 2 * kGradientMargin};
}

// The programs and the scratch target one physics step draws with: the gradient pass writes what the window
// measures into `gradientTarget` (RGBA32F, GradientTargetSize of the field), the step program reads it.
struct PhysicsStepPrograms {
    ffglex::Shader& gradient;
    ffglex::Shader& step;
    ffglex::Framebuffer& gradientTarget;
};

// Advances the body flow and the inertia spring by dt seconds. Both stages read this frame's mask field
// (fieldTex) and the previous step (physTex P, physVTex V); the new V goes into velocityTarget, the new P into
// physicsTarget, and P's displacement (ba) into the rg of displacementTarget when one is given. warm: 1 once
// physVTex carries a real previous signal; inertia: the "Inertia" parameter. The single pass needs the targets
// valid and of one size, and V and P of one format; otherwise the plain passes run, a third for the
// displacement.
void RunPhysicsPasses(ffglex::Framebuffer& velocityTarget, ffglex::Framebuffer& physicsTarget,
                      const PhysicsStepPrograms& programs, const ffglex::ScreenQuad& quad, GLuint fieldTex,
                      GLuint physTex, GLuint physVTex, float texelX, float texelY, float dt, float warm,
                      float inertia, const SavedViewport& restore,
                      PhysicsStepForm form = PhysicsStepForm::SinglePass,
                      ffglex::Framebuffer* displacementTarget = nullptr);
