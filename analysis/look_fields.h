#pragma once
// The look fields: what the effect's 3D looks read of the low-resolution fields around each pixel (slopes two
// texels either side with the body velocity, the wide blur 1.5 texels either side for the edge tube and the
// tube tint's step inwards), formed once per frame by a program composed from the common library
// (analysis/look_fields.glsl). make3DPM then reads four texels of them where it read nine of the fields, vol3D
// two where it read four; the light, the tube, the shadow and everything the picture enters stay per pixel. Each sum of filtered
// reads is formed on a grid whose texels sit at its corners (where its bilinear pieces meet), so the pixel's
// filtered read of the grid gives the same value up to rounding (common library: fxLookUV).
#include "analysis/frame_fields.h"
#include "sdk/plugin.h"
#include "sdk/render_target.h"

// The parts the effect reads this frame.
struct LookParts {
    bool volume = false;   // the volume shading: the slopes
    bool studio = false;   // the Studio 3D look: the slopes and the tube's grids

    bool Any() const { return volume || studio; }
};

// The grids for a field of `field` texels: the slopes LookMargin texels larger all round, the tube's one texel
// corner more along x or along y. The margin reaches as far beyond the picture as the inertia moves a read: 0.02
// uv at "Inertia" 2, and a texel more for the filter.
struct LookMargin {
    int x = 0;
    int y = 0;
};
inline LookMargin LookMarginFor(TargetSize field) {
    return LookMargin{(field.width * 4 + 99) / 100 + 2, (field.height * 4 + 99) / 100 + 2};
}
inline TargetSize LookSlopesSize(TargetSize field) {
    const LookMargin m = LookMarginFor(field);
    return TargetSize{field.width + 2 * m.x, field.height + 2 * m.y};
}
inline TargetSize LookTubeXSize(TargetSize field) { return TargetSize{field.width + 1, field.height}; }
inline TargetSize LookTubeYSize(TargetSize field) { return TargetSize{field.width, field.height + 1}; }

class LookFields {
public:
    LookFields() = default;
    LookFields(const LookFields&) = delete;
    LookFields& operator=(const LookFields&) = delete;

    // The programs from the composed look texts (shaders/composer.h): the slopes, and the tube's grids.
    // `reads`: the parts the effect program can read at all, which the first frame forms whatever is wanted.
    bool CreatePrograms(const ffglqs::Plugin& effect, const ffglex::ShaderSource (&sources)[2], LookParts reads);
    // Forms the wanted parts for the field size `field`, from the fields this frame measured. Sends the effect's
    // standard and parameter uniforms, as the effect pass does. A part whose targets cannot be made is skipped.
    void Run(ffglqs::Plugin& effect, const ffglex::ScreenQuad& quad, const FrameFields& fields, TargetSize field,
             LookParts parts, const SavedViewport& restore);
    // This frame's look fields into the record the effect binds: the formed ones, 0 for the others.
    void Publish(FrameFields& fields) const;
    void Release();

    const ffglex::Framebuffer& Slopes() const { return slopes; }
    const ffglex::Framebuffer& Edges() const { return edges; }
    const ffglex::Framebuffer& TubeX() const { return tubeX; }
    const ffglex::Framebuffer& TubeY() const { return tubeY; }
    int ReadyPrograms() const { return programs[0].IsReady() + programs[1].IsReady(); }
    // The slopes' program (0) and the tube's (1), for what they sample.
    ffglex::Shader& Program(int form) { return programs[form]; }
    // Every target the effect can read exists (on an instance's first frame, which forms them all unless
    // another instance on the context has drawn the programs).
    bool Valid() const {
        return (!readable.Any() || (slopes.IsValid() && edges.IsValid())) &&
               (!readable.studio || (tubeX.IsValid() && tubeY.IsValid()));
    }

private:
    ffglex::Shader programs[2];
    ffglex::Framebuffer slopes;   // gB, gL before its coverage test
    ffglex::Framebuffer edges;    // gM, body velocity
    ffglex::Framebuffer tubeX;    // the wide blur 1.5 texels to either side along x
    ffglex::Framebuffer tubeY;    // the same along y
    LookMargin margin;
    LookParts readable;
    bool warmedUp = false;
    bool slopesAhead = false;   // made on the first frame for the warm-up alone
    bool tubesAhead = false;
    bool slopesFormed = false;
    bool studioFormed = false;
};
