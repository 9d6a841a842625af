#pragma once
// The motion field: where the picture moves, at field resolution. r a fading, spreading trail, g this frame's
// raw motion, b the luminance the next frame compares against.
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

// What the motion field reads of the parameters: "Motion_Sens", and "Motion_Decay" (the per-frame fade at 60
// frames a second).
struct MotionSettings {
    float sens = 0.5f;
    float decay = 0.9f;
};

class MotionField {
public:
    MotionField() = default;
    MotionField(const MotionField&) = delete;
    MotionField& operator=(const MotionField&) = delete;

    bool CreatePrograms();
    // The pair at the field size, cleared when (re)made: no trail before the first frame.
    bool EnsureTargets(TargetSize size, bool* made);
    // sens: "Motion_Sens"; decay: "Motion_Decay", as the per-frame fade at this frame step.
    void Run(const ffglex::ScreenQuad& quad, GLuint picture, float maxU, float maxV, float sens, float decay,
             float frameDt, const SavedViewport& restore);
    void Release();
    // Forgets the trail: the pair cleared and the warm-up restarted, as when it was made.
    void StartOver();

    // For a pass that writes this field beside its own target: where this frame's field goes, what it reads, the
    // "decay" and "warm" it is formed with; then Advance once it is drawn.
    ffglex::Framebuffer& NextTarget() { return field.Next(); }
    GLuint PreviousField() const { return field.NewestTexture(); }
    static float DecayUniform(float decay, float frameDt);
    float WarmUniform() const { return warm.Uniform(); }
    void Advance() {
        field.Flip();
        warm.CountDown();
    }

    GLuint Field() const { return field.NewestTexture(); }
    const TargetPair& Pair() const { return field; }
    const WarmUp& Warm() const { return warm; }
    int ReadyPrograms() const { return program.IsReady(); }

private:
    ffglex::Shader program;
    TargetPair field;
    WarmUp warm;
    TargetSize size;
};

bool CompileMotionProgram(ffglex::Shader& program);

// Measures this frame's motion from the picture against the previous motion field (prevTex) into target.
// sens: "Motion_Sens"; decay: DecayFactor of "Motion_Decay"; warm: 1 once prevTex holds a real frame.
void RunMotionPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                   GLuint picture, GLuint prevTex, float maxU, float maxV, float texelX, float texelY, float sens,
                   float decay, float warm, const SavedViewport& restore);
