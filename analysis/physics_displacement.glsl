// The inertial displacement alone (ba of the physics field, exactly) in a two-channel target: the effect's
// low-pass reads it nine times per output pixel, and a filtered read of two channels costs a software rasteriser
// less than one of four.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;

void main()
{
    fragColor = vec4(fxTexelAt(physTex, ivec2(0)).ba, 0.0, 0.0);
}
