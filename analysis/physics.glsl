// One step of the body flow and of the inertia spring. Every run computes the whole step from the same inputs:
// the spring state V (rg spring velocity, b/a this frame's soft mask and luminance for the next temporal
// derivative) and the physics field P (rg body velocity in uv/s, ba displacement in uv). Drawn into one target,
// stage 0 keeps V, stage 1 keeps P and stage 2 the displacement alone (rg); drawn into several attachments with
// stage 1, location 0 takes P, location 1 takes V and location 2 the displacement (a location without a draw
// buffer is discarded, so the one-target form ignores them).
in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 springState;
layout(location = 2) out vec4 displacement;

uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
// Per field texel: rg the signal's gradient, b its change per second, over the field and `gradientMargin`
// texels around it (physics_gradient.glsl).
uniform sampler2D gradientTex;
uniform float gradientMargin;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
uniform float stage;

void main()
{
    vec2 e = fieldTexel;
    vec2 fieldSize = vec2(textureSize(fieldTex, 0));
    vec4 F = fxTexelAt(fieldTex, ivec2(0));
    vec4 Pp = fxTexelAt(physTex, ivec2(0));
    vec4 Vp = fxTexelAt(physVTex, ivec2(0));

    // Lucas-Kanade over a 5 x 5 window, gradients in signal per uv, time derivative per second.
    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
            vec3 m = texture(gradientTex, (q * fieldSize + gradientMargin) / (fieldSize + 2.0 * gradientMargin)).rgb;
            vec2 g = m.xy;
            float t = m.z;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }

    // The added lambda keeps the solve stable on edges that run in one direction only (aperture problem).
    float tr = sxx + syy;
    float lambda = 0.02 * tr + 0.001;
    float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);
    vn = clamp(vn, -4.0, 4.0);
    // Below 0.03 uv/s it is keying and sensor noise.
    vn *= smoothstep(0.03, 0.09, length(vn));
    // A measurement counts only where the window has structure to track.
    float confidence = smoothstep(20.0, 200.0, tr) * warm;

    // Spread the velocity over the body, so that limbs move as a whole.
    vec2 nbrSum = vec2(0.0);
    float nbrWeight = 0.0;
    for (int k = 0; k < 8; ++k) {
        float angle = 6.28318530718 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(angle), sin(angle)) * e * 2.5;
        float wm = 0.3 + texture(fieldTex, q).g;
        nbrSum += texture(physTex, q).rg * wm;
        nbrWeight += wm;
    }
    vec2 nbr = nbrSum / nbrWeight;

    // Inside the body velocity decays at 1.5 per second, in empty space at 4.
    float inside = smoothstep(0.3, 0.7, F.g);
    float keep = exp(-dt * mix(4.0, 1.5, inside));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, 0.6 * confidence) * warm;
    vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);

    // About 1.6 Hz with damping ratio 0.35: the return overshoots visibly.
    const float stiffness = 101.0;
    float damping = 2.0 * 0.35 * sqrt(stiffness);
    vec2 sv = Vp.rg + (-stiffness * Pp.ba - damping * Vp.rg - 3.0 * inertia * acc) * dt;
    // Semi-implicit step: the new velocity moves the position.
    vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

    vec4 spring = vec4(sv * warm, F.g, F.a);
    fragColor = stage < 0.5 ? spring : stage < 1.5 ? vec4(vel, D * warm) : vec4(D * warm, 0.0, 0.0);
    springState = spring;
    displacement = vec4(D * warm, 0.0, 0.0);
}
