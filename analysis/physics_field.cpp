/*
 * Steps a simulated body motion once per frame from the mask field. A gradient pass first measures
 * the field and the previous velocity texture, then the step program combines those measurements
 * with the previous physics and velocity textures to write the next ones, plus a separate copy of
 * the displacement. Physics and velocity are texture pairs that share one index, so they always
 * have to advance together. RunPhysicsPasses draws everything in one pass when the targets allow
 * it and otherwise one target at a time, while PhysicsField owns the targets and flips them.
 */
#include "analysis/physics_field.h"

#include "analysis/scoped_attachments.h"
#include "generated/embedded_glsl.h"
#include "sdk/internal_program.h"

bool CompilePhysicsGradientProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kPhysicsGradientGLSL});
}

bool CompilePhysicsProgram(ffglex::Shader& program) {
    return ffglex::CompileInternalProgram(program, {&kSharedGLSL, &kPhysicsGLSL});
}

bool PhysicsField::CreatePrograms() {
    return CompilePhysicsGradientProgram(gradientProgram) && CompilePhysicsProgram(program);
}

// The three groups are made in turn and the first failure stops the rest. `made` reports on the
// two pairs only. The gradient target is larger than the field: 160 by 90 needs 168 by 98.
bool PhysicsField::EnsureTargets(TargetSize wanted, bool* made) {
    // The measurements are written before they are read, every frame.
    const bool ok =
        ::EnsureTargets({&physics.target[0], &physics.target[1], &velocity.target[0], &velocity.target[1]}, wanted,
                        GL_RGBA16F, made) &&
        ::EnsureTargets({&gradient}, GradientTargetSize(wanted), GL_RGBA32F) &&
        ::EnsureTargets({&displacement}, wanted, GL_RG16F);
    size = ok ? wanted : TargetSize{};
    // Both pairs and the displacement are cleared along with the warm-up, so a new size never
    // continues from old motion.
    if (*made)
        StartOver();
    return ok;
}

void PhysicsField::StartOver() {
    // The gradient target is missing from the list because each step rewrites it before reading
    // it.
    ClearTargets({&physics.target[0], &physics.target[1], &velocity.target[0], &velocity.target[1], &displacement});
    warm.Reset();
}

// Call after EnsureTargets has succeeded, because the texel steps divide by the stored size. The
// program bundle holds references only and lives just for this call.
void PhysicsField::Run(const ffglex::ScreenQuad& quad, GLuint maskField, float dt, float inertia,
                       const SavedViewport& restore) {
    // Both targets are written from P[index] and V[index]; the shared index flips once after both.
    RunPhysicsPasses(velocity.Next(), physics.Next(), PhysicsStepPrograms{gradientProgram, program, gradient}, quad,
                     maskField, physics.NewestTexture(), velocity.NewestTexture(),
                     1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height), dt,
                     warm.Uniform(), inertia, restore, PhysicsStepForm::SinglePass, &displacement);
    physics.Flip();
    // Copied instead of flipped, so the velocity pair cannot drift out of step with the physics
    // pair.
    velocity.index = physics.index;
    // Comes after the step, which has to see the warm-up value from before this frame.
    warm.CountDown();
}

void PhysicsField::Release() {
    gradientProgram.FreeGLResources();
    program.FreeGLResources();
    gradient.Release();
    displacement.Release();
    physics.Release();
    velocity.Release();
    size = TargetSize{};
}

namespace {

bool SameSize(const ffglex::Framebuffer& a, const ffglex::Framebuffer& b) {
    return a.Width() == b.Width() && a.Height() == b.Height();
}

bool SinglePassPossible(const ffglex::Framebuffer& velocityTarget, const ffglex::Framebuffer& physicsTarget,
                        const ffglex::Framebuffer* displacementTarget) {
    // Velocity and physics must also agree in format, while the displacement is held to size
    // alone: it is RG16F beside their RGBA16F. Without a displacement target the last test passes.
    return velocityTarget.IsValid() && physicsTarget.IsValid() && SameSize(velocityTarget, physicsTarget) &&
           velocityTarget.Format() == physicsTarget.Format() &&
           (!displacementTarget || (displacementTarget->IsValid() && SameSize(*displacementTarget, physicsTarget)));
}

}  // namespace

void RunPhysicsPasses(ffglex::Framebuffer& velocityTarget, ffglex::Framebuffer& physicsTarget,
                      const PhysicsStepPrograms& programs, const ffglex::ScreenQuad& quad, GLuint fieldTex,
                      GLuint physTex, GLuint physVTex, float texelX, float texelY, float dt, float warm,
                      float inertia, const SavedViewport& restore, PhysicsStepForm form,
                      ffglex::Framebuffer* displacementTarget) {
    // What the window measures, once per field texel, from this frame's field and the previous signal.
    if (!RunFullscreenPass(
            programs.gradientTarget, programs.gradient, quad, {{0, "fieldTex", fieldTex}, {1, "physVTex", physVTex}},
            [&](ffglex::Shader& p) {
                p.Set("fieldTexel", texelX, texelY);
                // Both programs are told the margin, as the gradient target starts that many
                // texels outside the field: field texel 0,0 lies at gradient texel 4,4.
                p.Set("margin", static_cast<float>(kGradientMargin));
                p.Set("dt", dt);
            },
            restore))
        return;
    const GLuint gradientTex = programs.gradientTarget.GetTextureHandle();
    ffglex::Shader& program = programs.step;
    // Used by both forms, so they differ only in the stage number and cannot drift apart in their
    // other inputs.
    auto setUniforms = [&](ffglex::Shader& p, float stage) {
        p.Set("fieldTexel", texelX, texelY);
        p.Set("dt", dt);
        p.Set("warm", warm);
        p.Set("inertia", inertia);
        p.Set("stage", stage);
        p.Set("gradientMargin", static_cast<float>(kGradientMargin));
    };

    if (form == PhysicsStepForm::SinglePass && SinglePassPossible(velocityTarget, physicsTarget, displacementTarget)) {
        // The plain passes use this same program, so falling through to them would not help.
        if (!program.IsReady())
            return;
        // Stage 1 writes P to location 0, V to location 1 and the displacement to location 2; the physics target
        // lends its framebuffer for this one draw, with V's texture and the displacement's on the next
        // attachments. Half the cost of the plain passes, which each compute everything to keep one part.
        ScopedViewportRestore restoreViewport(restore);
        ffglex::ScopedFBOBinding bindTarget(physicsTarget.GetFBOHandle());
        // Attachment order has to match the shader's output locations: velocity at 1, displacement
        // at 2. Passing 0 leaves the last one off.
        ScopedExtraAttachments attach(velocityTarget.GetTextureHandle(),
                                      displacementTarget ? displacementTarget->GetTextureHandle() : 0);
        SetPassViewport(physicsTarget.Width(), physicsTarget.Height());
        ffglex::ScopedShaderBinding bindProgram(program.GetGLID());
        ScopedPassTextures bindTextures(program, {{0, "fieldTex", fieldTex},
                                                  {1, "physTex", physTex},
                                                  {2, "physVTex", physVTex},
                                                  {3, "gradientTex", gradientTex}});
        // Uniforms go to the program in use, so this has to follow the program binding.
        setUniforms(program, 1.0f);
        quad.Draw();
        return;
    }

    // Plain passes on the same inputs: stage 1 must read the previous V, not the one stage 0 just wrote.
    const float stages[3] = {0.f, 1.f, 2.f};
    // The order matches the stage numbers. The displacement stays last because it may be null, and
    // the loop then stops after two targets without touching it.
    ffglex::Framebuffer* targets[3] = {&velocityTarget, &physicsTarget, displacementTarget};
    for (int i = 0; i < (displacementTarget ? 3 : 2); ++i) {
        // Each pass reads the previous step's textures, so the targets must be the other halves of
        // the pairs.
        RunFullscreenPass(
            *targets[i], program, quad,
            {{0, "fieldTex", fieldTex}, {1, "physTex", physTex}, {2, "physVTex", physVTex}, {3, "gradientTex", gradientTex}},
            [&](ffglex::Shader& p) { setUniforms(p, stages[i]); }, restore);
    }
}
