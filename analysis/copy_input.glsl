// Stretches the visible part of a (possibly padded) host texture over the whole target.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
void main()
{
    fragColor = texture(inputTexture, fxPictureUV(inputTexture, maxUV, uv));
}
