// The final picture of a debris frame: the effect output with all 96 pieces drawn over or under it in
// perspective, lit, glowing and shadowed, written as premultiplied colour at the host viewport.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
// Per tile of a tileCount grid over uv, the pieces that tile has to look at (debris_tiles.glsl).
uniform usampler2D tileTex;
uniform vec2 tileCount;
// 1: a pixel whose tile lists no piece takes the effect output as the composite leaves it there (nothing over
// it, nothing under it) and returns at once. Where a whole group of pixels returns, the rasteriser skips the rest
// of the program for it: a software rasteriser runs every side of a branch, but not past a return of every pixel.
uniform int skipEmptyTiles;

uniform float ptime;

uniform float mLife;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutW;
uniform int mShape;

const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);
const vec3 kViewer = vec3(0.0, 0.0, 1.0);

vec3 unpm(vec4 c, vec3 d)
{
    return c.a > 1e-3 ? c.rgb / c.a : d;
}

vec4 atlasAt(vec2 tile, vec2 t)
{
    return texture(atlasTex, (tile + t) / vec2(12.0, 8.0));
}

void main()
{
    // Only the pieces this pixel's tile has to look at, in index order: the cost follows the pieces that are
    // near rather than all 96 (a SIMD rasteriser runs every branch of a loop body for the whole group of pixels).
    ivec2 tile = clamp(ivec2(uv * tileCount), ivec2(0), ivec2(tileCount) - 1);
    uvec3 candidates = texelFetch(tileTex, tile, 0).xyz;
    vec4 f = texture(fxTex, uv);
    if (skipEmptyTiles != 0 && all(equal(candidates, uvec3(0u)))) {
        float alpha = clamp(f.a, 0.0, 1.0);
        fragColor = vec4(clamp(f.rgb, vec3(0.0), vec3(alpha)), alpha);
        return;
    }

    vec2 P = vec2(uv.x * aspect, uv.y);
    vec2 C = vec2(aspect * 0.5, 0.5);
    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);
    float floorShadow = 0.0;
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

    // Light bounced from the effect around the pixel and up from the floor; the same for every piece.
    vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) + texture(fxTex, uv - vec2(0.05 / aspect, 0.0))
              + texture(fxTex, uv + vec2(0.0, 0.05)) + texture(fxTex, uv - vec2(0.0, 0.05));
    vec3 env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
    vec3 floorLight = unpm(texture(fxTex, vec2(uv.x, 0.04)), env);

    for (int word = 0; word < 3; ++word) {
        uint bits = candidates[word];
        while (bits != 0u) {
            int i = word * 32 + findLSB(bits);
            bits &= bits - 1u;
            ivec2 texel = ivec2(i, 0);
            vec4 s0 = texelFetch(s0Tex, texel, 0);
            vec4 s2 = texelFetch(s2Tex, texel, 0);
            vec4 s3 = texelFetch(s3Tex, texel, 0);
            vec2 pos = s0.xy;
            float ph = s2.y;
            float dz = s3.x;
            float persp, spd, sz0, ext;
            vec2 cp, vP;
            place(s0, s2, s3, C, persp, cp, vP, spd, sz0, ext);
            vec2 dp0 = P - cp;

            vec4 s1 = texelFetch(s1Tex, texel, 0);
            floorShadow = max(floorShadow, floorShadowAt(P, uv.y, s0, cp, sz0, s1.x));
            if (!(dot(dp0, dp0) <= ext * ext))
                continue;
            float life = s1.x;
            if (life <= 0.0)
                continue;

            float age = (1.0 - life) * mLife;
            // The last part of its life: it melts into a blur, then is gone.
            float endB = 1.0 - smoothstep(0.0, 0.5, life);
            float sz = sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB);

            vec2 fl = vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
            vec2 dp = dp0 - fl;

            // One frame of shutter squeezes the piece along its travel.
            float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
            if (mShape != 3 && mShape != 6 && spd > 1e-4) {
                vec2 e = vP / spd;
                dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
            }

            if (mQuant > 0.5) {
                float q = max(sz, 0.004);
                dp = P - (floor(cp / q) + 0.5) * q;
            }

            float ang = s1.z + (mFlutW > 0.0 ? 0.7 * sin(mFlutW * age + ph * 1.3) : 0.0);
            float tilt = s3.z + (mFlutW > 0.0 ? 0.9 * sin(mFlutW * 0.7 * age + ph) : 0.0);
            float ct = cos(tilt);
            // Edge-on pieces are foreshortened, but never to nothing; leaves glide mostly face-on.
            float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
            float ca = cos(ang);
            float sa = sin(ang);
            vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
            vec2 lf = vec2(l.x / fore, l.y);

            float st = sin(tilt);
            vec3 n = normalize(vec3(ca * st, sa * st, ct));
            float dif = abs(dot(n, Lk));
            float backside = ct < 0.0 ? 0.62 : 1.0;

            vec2 tile = vec2(float(i % 12), float(i / 12));
            vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
            float thick = 0.0;
            float emissive = 0.0;
            float m;
            vec4 c;

            if (mShape == 0) {
                float th = fxAtan(lf.y, lf.x);
                float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
                float r = length(lf);
                m = 1.0 - smoothstep(rr - 0.06, rr, r);
                thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
                c = atlasAt(tile, tuv);
            } else if (mShape == 1) {
                float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
                float th = fxAtan(lf.y, lf.x) + ph;
                float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
                float r = length(lf);
                m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
                thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
                c = atlasAt(tile, tuv);
                // The cut edge catches light.
                c.rgb += 0.3 * thick * c.a;
            } else if (mShape == 2) {
                float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
                m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * step(abs(lf.y), 1.0);
                thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
                c = atlasAt(tile, tuv);
                c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
                c.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * c.a;
            } else if (mShape == 3) {
                vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
                vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
                q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
                m = 1.0 - smoothstep(0.85, 1.0, length(q));
                vec3 body = unpm(atlasAt(tile, vec2(0.5)), vec3(0.6));
                vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
                float rim = 1.0 - nd.z;
                float fr = rim * rim * rim;
                // A clear body with a bright rim where it reflects the room.
                vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
                col += 1.6 * pow(max(dot(reflect(-Lk, nd), kViewer), 0.0), 50.0);
                c = vec4(col, 0.85 + 0.15 * fr);
                n = nd;
                dif = 1.0;
                backside = 1.0;
            } else if (mShape == 4) {
                float rot = age * (0.6 + 0.4 * fract(ph));
                vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
                vec2 o2 = vec2(cos(1.7 * ph - rot), sin(1.7 * ph - rot)) * 0.4;
                m = (exp(-2.2 * dot(l, l)) + 0.7 * exp(-3.0 * dot(l - o1, l - o1))
                     + 0.6 * exp(-3.5 * dot(l - o2, l - o2))) * 0.32;
                c = vec4(unpm(atlasAt(tile, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
                emissive = mAdditive;
            } else if (mShape == 5) {
                float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph);
                m = (exp(-14.0 * dot(l, l))
                     + (exp(-22.0 * abs(l.x)) * exp(-1.5 * l.y * l.y) + exp(-22.0 * abs(l.y)) * exp(-1.5 * l.x * l.x)) * 0.5)
                  * mix(1.0, tw, mTwinkle);
                c = vec4(mix(unpm(atlasAt(tile, vec2(0.5)), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
                emissive = 1.0;
            } else if (mShape == 6) {
                vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
                vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
                float len = 1.0 + mStretch * spd * 14.0 + blurLen;
                float along = clamp(q.x / len, -1.0, 0.3);
                m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
                m *= mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
                // Sparks cool from white through orange to red.
                float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
                vec3 hot = mix(unpm(atlasAt(tile, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
                c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
                emissive = 1.0;
            } else if (mShape == 7) {
                m = 1.0 - smoothstep(0.7, 1.0, length(l));
                c = vec4(unpm(atlasAt(tile, vec2(0.5)), vec3(0.7)) * (0.8 + 0.4 * h21(vec2(float(i), 3.0))), 1.0);
            } else {
                // Each pixel piece blinks out for 1/15 s at random.
                if (h21(vec2(float(i), floor(ptime * 15.0))) < 0.18)
                    continue;
                vec2 lq = dp / sz;
                float box = max(abs(lq.x), abs(lq.y));
                m = step(box, 0.7);
                thick = step(0.55, box) * 0.4;
                c = atlasAt(tile, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
            }

            if (emissive < 0.5 && mShape != 3) {
                vec3 alb = unpm(c, vec3(0.5));
                float nearFloor = exp(-max(pos.y - 0.03, 0.0) * 10.0);
                vec3 floorBounce = floorLight * 0.25 * nearFloor;
                vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
                // The side face is in shade.
                col = mix(col, col * 0.55, thick);
                if (shiny)
                    col += 0.8 * pow(max(dot(reflect(-Lk, n), kViewer), 0.0), 40.0);
                c = vec4(min(col, vec3(1.0)) * c.a, c.a);
            }

            c.rgb *= 0.72 + 0.56 * fract(ph * 3.17);

            if (mShape == 4) {
                // The same mass of gas over a bigger area.
                float grow = 1.0 + mExpand * (1.0 - life);
                m /= grow * grow;
            } else if (mShape == 5) {
                m += 0.18 / (1.0 + 10.0 * dot(l, l));
            }

            float blob = exp(-1.6 * dot(lf, lf)) * 0.85;
            m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

            // Near and far pieces are a touch out of focus, far ones dimmer.
            m *= 1.0 - clamp(abs(dz) * 0.35, 0.0, 0.6) * 0.35;
            if (dz > 0.0)
                c.rgb *= 1.0 - clamp(dz * 0.18, 0.0, 0.45);
            m *= smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);

            if (m <= 0.001)
                continue;

            // Flying at the camera, a piece passes in front of the body.
            bool inFront = dz < -0.05;
            if (emissive > 0.0) {
                if (inFront)
                    glowF += c.rgb * m * emissive;
                else
                    glowB += c.rgb * m * emissive;
                c *= 1.0 - emissive;
            }
            c *= m;
            if (inFront)
                front = c + front * (1.0 - c.a);
            else
                back = c + back * (1.0 - c.a);
        }
    }

    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    // The behind layer shows only where the effect output is not opaque.
    vec4 res = f + behind * (1.0 - f.a);
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
