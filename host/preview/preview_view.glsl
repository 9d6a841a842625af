#version 410 core
// The picture area of the preview: input left of the divider, output right, both premultiplied, over the usual
// grey checkerboard (8-pixel cells of 153 and 102, counted from the picture's top-left corner, as on a contact
// sheet). Shown at its own size the texels are fetched, not filtered, so the window holds the frame's exact values.
uniform sampler2D u_before;     // the host's input texture, rows bottom-up
uniform sampler2D u_after;      // the plugin's output
uniform vec4 u_shown;           // the shown rectangle in window pixels: left, bottom, width, height
uniform vec2 u_beforeExtent;    // the input's content over its texture size (a padded texture is larger)
uniform int u_exact;            // shown at the size both were made at: one texel per pixel
uniform float u_divider;        // first window column of the output
uniform int u_dividerShown;
out vec4 fragColor;

vec4 Picture(sampler2D picture, vec2 p, vec2 extent) {
    if (u_exact != 0)
        return texelFetch(picture, ivec2(p), 0);
    return texture(picture, p / u_shown.zw * extent);
}

void main() {
    vec2 p = gl_FragCoord.xy - u_shown.xy;
    if (u_dividerShown != 0 && abs(gl_FragCoord.x - u_divider) < 1.0) {
        fragColor = vec4(1.0);
        return;
    }
    vec4 c = gl_FragCoord.x < u_divider ? Picture(u_before, p, u_beforeExtent) : Picture(u_after, p, vec2(1.0));
    ivec2 cell = ivec2(int(p.x), int(u_shown.w - p.y)) / 8;
    float check = ((cell.x + cell.y) & 1) == 1 ? 102.0 / 255.0 : 153.0 / 255.0;
    fragColor = vec4(c.rgb + check * (1.0 - c.a), 1.0);
}
