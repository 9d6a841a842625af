#pragma once
// The input stage: the host's picture smoothed over time where keyed edges flicker (the input stabiliser), and
// the picture-resolution motion history that the "Motion" mode reveals the effect through.
#include "sdk/fullscreen_pass.h"
#include "sdk/render_target.h"

// What the input stage does this frame, from the parameters.
struct InputStageSettings {
    bool personScope = true;   // "Scope" is "Person"
    float edgeSmooth = 0.8f;   // "Edge_Smooth"
    bool reveal = false;       // the "Motion" mode is on and shows something
    float motionSens = 0.6f;   // "Motion_Sens"
    float motionDecay = 0.92f; // "Motion_Decay"
};

// The host texture as this frame sees it: its name, the part that holds the picture, and its allocated size.
struct HostPicture {
    GLuint texture = 0;
    float maxU = 1.0f;
    float maxV = 1.0f;
    TargetSize picture;
    TargetSize allocated;
    // What the targets that carry the picture are made in: RGBA16F for a float host, RGBA8 for any other.
    GLenum pictureFormat = GL_RGBA8;
    // The texture's format has no alpha: the picture is opaque everywhere.
    bool opaque = false;
};

class InputStage {
public:
    InputStage() = default;
    InputStage(const InputStage&) = delete;
    InputStage& operator=(const InputStage&) = delete;

    // Whether the effect has a reveal history at all (the framework owns the motion parameters); set once,
    // before the first frame.
    void KeepRevealHistory(bool keep) { withReveal = keep; }
    bool CreatePrograms();
    // Whether the settings ask for the stage at all: the stabiliser for a keyed subject's edges, or the reveal.
    static bool Asked(const InputStageSettings& settings) {
        return (settings.personScope && settings.edgeSmooth > 0.001f) || settings.reveal;
    }
    // Runs what the settings ask for and answers the frame's picture: the newest stabilised copy of the host
    // texture (same layout, same maxUV) when the stabiliser ran, else the host texture. renderScale and work:
    // below full scale the copy is no larger than the work size.
    GLuint Run(const ffglex::ScreenQuad& quad, const HostPicture& host, const InputStageSettings& settings,
               float renderScale, TargetSize work, float frameDt, const SavedViewport& restore);
    void Release();

    // The newest reveal history, or 0 while there is none.
    GLuint Reveal() const { return withReveal && reveal.Newest().IsValid() ? reveal.NewestTexture() : 0; }
    bool WasActive() const { return stabiliserWasActive; }
    TargetSize Size() const { return size; }
    const TargetPair& Stabilised() const { return stabilised; }
    const TargetPair& RevealHistory() const { return reveal; }
    const WarmUp& StabiliserWarm() const { return stabiliserWarm; }
    const WarmUp& RevealWarm() const { return revealWarm; }
    int ReadyPrograms() const {
        return stabiliserProgram[0].IsReady() + stabiliserProgram[1].IsReady() + revealProgram[0].IsReady() +
               revealProgram[1].IsReady();
    }

private:
    bool EnsureTargets(TargetSize wanted, GLenum pictureFormat);

    bool withReveal = false;
    // [1]: for a copy of the host texture's own size, read at texel centres; [0]: for a smaller copy.
    ffglex::Shader stabiliserProgram[2];
    ffglex::Shader revealProgram[2];
    TargetPair stabilised;
    WarmUp stabiliserWarm;
    TargetPair reveal;
    WarmUp revealWarm;
    TargetSize size;
    bool stabiliserWasActive = false;
    bool revealWasActive = false;
};

// atTexels: the build for a copy of the host texture's size (FX_AT_TEXELS 1).
bool CompileInputStabiliserProgram(ffglex::Shader& program, bool atTexels = false);
bool CompileRevealProgram(ffglex::Shader& program, bool atTexels = false);

// Smooths the host input (inputTex, whole allocated texture) against the previous stabilised picture
// (prevTex) into target. maxU/maxV: the picture's part of the input; amin: SmoothingFloor of "Edge_Smooth";
// warm: 1 once prevTex holds a real frame.
// pictureTexels: the picture's size in texels of the input, which the FX_AT_TEXELS build reads by.
void RunInputStabiliserPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                            GLuint inputTex, GLuint prevTex, float maxU, float maxV, TargetSize pictureTexels,
                            float amin, float warm, const SavedViewport& restore);

// Compares this frame's stabilised input (curTex) with the previous one (prevTex) and fades the reveal
// history (histTex) into target. texelX/texelY: one texel of the stabilised input; maxU/maxV: the picture's part
// of it; thr: 0.14 - 0.11 * "Motion_Sens"; decay: DecayFactor of "Motion_Decay"; warm: 1 once both the reveal
// and the stabiliser are warm.
void RunRevealPass(ffglex::Framebuffer& target, ffglex::Shader& program, const ffglex::ScreenQuad& quad,
                   GLuint curTex, GLuint prevTex, GLuint histTex, float texelX, float texelY, float maxU, float maxV,
                   TargetSize pictureTexels, float thr, float decay, float warm, const SavedViewport& restore);
