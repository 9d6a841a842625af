// One time step of the 96 debris pieces. Every stage pass runs the whole update for its piece and keeps only
// the four values of "stage", so the four targets stay consistent as long as all four passes see the same
// inputs and the same seed.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;

uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;

uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mLife;
uniform float mCollide;
uniform float mFloor;

float h(float a, float b)
{
    return h21(vec2(a, b));
}

// Central differences of the wide mask: points into the body, where the wide mask rises.
vec2 wideGradient(vec2 at)
{
    return vec2(texture(fieldTex, at + vec2(0.004, 0.0)).b - texture(fieldTex, at - vec2(0.004, 0.0)).b,
                texture(fieldTex, at + vec2(0.0, 0.004)).b - texture(fieldTex, at - vec2(0.0, 0.004)).b);
}

void main()
{
    int index = int(gl_FragCoord.x);
    float fi = float(index);
    ivec2 texel = ivec2(index, 0);
    vec4 s0 = texelFetch(s0Tex, texel, 0);
    vec4 s1 = texelFetch(s1Tex, texel, 0);
    vec4 s2 = texelFetch(s2Tex, texel, 0);
    vec4 s3 = texelFetch(s3Tex, texel, 0);

    vec2 pos = s0.xy;
    vec2 vel = s0.zw;
    float life = s1.x;
    float grav = s1.y;
    float ang = s1.z;
    float spin = s1.w;
    float size = s2.x;
    float sd = s2.y;
    float spawned = 0.0;
    float lifeS = s2.w > 0.1 ? s2.w : 1.0;
    float z = s3.x;
    float vz = s3.y;
    float tilt = s3.z;
    float tspd = s3.w;

    if (life > 0.0) {
        // Exact solution of linear drag towards the terminal velocity, so any dt up to 1/15 s stays stable.
        float sizeMid = 0.5 * (mSizeMin + mSizeMax);
        float tau = mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 gv = vec2(0.0, -grav * tau);
        vec2 v0 = vel;
        vel = gv + (v0 - gv) * k;
        vel += vec2(h(fi, seed) - 0.5, h(seed, fi + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) * sqrt(dt) * 4.0;
        pos += gv * dt + (v0 - gv) * tau * (1.0 - k);

        // Young pieces are still leaving the body; pieces far off its depth fly past it.
        float age = (1.0 - life) * mLife;
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 F = texture(fieldTex, pos);
            if (F.r > 0.5) {
                vec2 gn = wideGradient(pos);
                vec2 gP = vec2(gn.x / aspect, gn.y);
                float gl = length(gP);
                if (gl > 1e-6) {
                    vec2 n = -gP / gl;
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = texture(physTex, pos).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;
                        tspd += abs(vn) * 6.0 * fr;
                        vel = vec2((bP + vr).x / aspect, (bP + vr).y);
                    }
                    float pen = max((F.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos += vec2(n.x / aspect, n.y) * pen * mCollide;
                }
            }
        }

        // Only falling pieces land; floating and rising ones drift through.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = 0.03 + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06)
                        vel.y = 0.0;
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tspd *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);
                tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);
            }
        }

        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z += vz * dt;
        z = clamp(z, -1.1, 3.0);

        ang += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tspd * dt;
        tspd *= exp(-dt / 2.0);

        life -= dt / (mLife * lifeS);
        if (!(pos.x > -0.2 && pos.x < 1.2 && pos.y > -0.2 && pos.y < 1.35))
            life = 0.0;
    } else if (h(fi, seed) < min(amount * 0.6 * mSpawn, 0.95)) {
        for (int k = 0; k < 24; ++k) {
            float fk = float(k);
            vec2 c = vec2(h(fi * 1.37 + fk, seed * 1.1), h(fk * 2.11 + fi, seed * 1.7 + 3.0));
            vec2 bv = texture(physTex, c).rg * 1.6;
            float spd = length(bv * vec2(aspect, 1.0));
            float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;
            float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
            if (edge < 0.35 || mot < 0.3 || texture(fxTex, c).a < 0.6)
                continue;
            vec2 gn = wideGradient(c);
            float gnl = length(gn);
            vec2 nout = gnl > 1e-5 ? -gn / gnl : vec2(0.0);
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip)
                continue;
            // Independent of k: a piece either may drip this frame or not.
            if (drip && h(fi + 3.0, seed * 2.3) > 0.25)
                continue;

            vec4 hh = vec4(h(fi, seed + 7.0), h(fi + 9.0, seed), h(seed, fi * 3.0), h(seed * 0.7, fi + 11.0));
            float strong = smoothstep(0.15, 1.2, spd);
            vec2 base = bv * mInherit * inertia;
            pos = c;
            z = 0.0;
            life = 1.0;
            ang = 0.0;
            tilt = 0.0;
            if (drip) {
                vel = vec2(0.0, -0.05);
                vz = 0.0;
            } else {
                vel = base + nout * mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong) * vec2(1.0 / aspect, 1.0) * inertia
                    + vec2(hh.x - 0.5, hh.y - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
                vz = (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
            }
            grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

            // A wide log-normal spread: mostly small bits and a few big chunks.
            float sMid = 0.5 * (mSizeMin + mSizeMax);
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

            // Light pieces are flung harder, heavy ones lag behind the body.
            float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
            if (!drip)
                vel = (vel - base) / sqrt(massK) + base * (0.7 + 0.6 * fract(hh.y * 5.3));

            lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
            sd = hh.x * 97.0;
            spawned = 1.0;
            break;
        }
    }

    if (stage < 0.5)
        fragColor = vec4(pos, vel);
    else if (stage < 1.5)
        fragColor = vec4(max(life, 0.0), grav, ang, spin);
    else if (stage < 2.5)
        fragColor = vec4(size, sd, spawned, lifeS);
    else
        fragColor = vec4(z, vz, tilt, tspd);
}
