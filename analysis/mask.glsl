// Keys the input and reduces it to one field texel from four taps a quarter field texel off the centre.
// r: subject coverage, a: luminance of the premultiplied picture; g and b are filled by the blur passes.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    // 0 (and anything unknown) keys on alpha, 1 on luma, 2 takes the whole frame.
    int mode = int(maskMode + 0.5);
    float m = 0.0;
    float l = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec4 c = texture(inputTexture, fxPictureUV(inputTexture, maxUV, uv + taps[k]));
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float y = dot(s, fxLumaWeights);
        float coverage;
        if (mode == 1) {
            // A transparent pixel is never subject, whatever colour the host left in it.
            coverage = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * step(1e-4, c.a);
        } else if (mode == 2) {
            coverage = 1.0;
        } else {
            coverage = c.a;
        }
        m += coverage;
        l += y * c.a;
    }
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
