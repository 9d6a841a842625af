/*
 * Reads OpenGL state back into a flat list of labelled numbers and counts live GL objects, so that
 * a caller can compare a context before and after some work. Capture appends its entries in a
 * fixed order and DiffFrom pairs two lists by position, so both snapshots should come from the
 * same context. Take probes object names and totals them by kind; the equality operator compares
 * those totals and ToString prints them. Capture and Take query whichever context is current, so
 * one must be current before either is called.
 */
#include "support/gl_state.h"

#include <cstdio>

#include "sdk/gl.h"

// Integers, flags and floats share one list because a double holds every 32-bit integer and every
// float exactly. A new entry may go anywhere, as long as both snapshots of a comparison append it
// under the same condition.
GLStateSnapshot GLStateSnapshot::Capture() {
    GLStateSnapshot s;
    auto integer = [&](const char* name, GLenum e) {
        GLint v = 0;
        glGetIntegerv(e, &v);
        s.values.emplace_back(name, v);
    };
    auto vec = [&](const char* name, GLenum e, int n) {
        // Four slots whatever n is, since GL writes as many values as the parameter has: a
        // viewport fills all four, of which the first n are recorded.
        GLint v[4] = {0, 0, 0, 0};
        glGetIntegerv(e, v);
        for (int i = 0; i < n; ++i)
            s.values.emplace_back(std::string(name) + "[" + std::to_string(i) + "]", v[i]);
    };
    auto flag = [&](const char* name, GLenum e) { s.values.emplace_back(name, glIsEnabled(e) ? 1 : 0); };
    integer("CURRENT_PROGRAM", GL_CURRENT_PROGRAM);
    integer("ACTIVE_TEXTURE", GL_ACTIVE_TEXTURE);
    integer("DRAW_FRAMEBUFFER_BINDING", GL_DRAW_FRAMEBUFFER_BINDING);
    integer("READ_FRAMEBUFFER_BINDING", GL_READ_FRAMEBUFFER_BINDING);
    integer("VERTEX_ARRAY_BINDING", GL_VERTEX_ARRAY_BINDING);
    integer("ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING);
    integer("RENDERBUFFER_BINDING", GL_RENDERBUFFER_BINDING);
    integer("UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT);
    integer("PACK_ALIGNMENT", GL_PACK_ALIGNMENT);
    // A timer query left running makes the host's own GL_TIME_ELAPSED queries fail.
    GLint timer = 0;
    // Gives the name of the running query, or 0 when none is active.
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &timer);
    s.values.emplace_back("CURRENT_QUERY TIME_ELAPSED", timer);
    vec("VIEWPORT", GL_VIEWPORT, 4);
    vec("SCISSOR_BOX", GL_SCISSOR_BOX, 4);
    flag("BLEND", GL_BLEND);
    flag("DEPTH_TEST", GL_DEPTH_TEST);
    flag("CULL_FACE", GL_CULL_FACE);
    flag("SCISSOR_TEST", GL_SCISSOR_TEST);
    flag("STENCIL_TEST", GL_STENCIL_TEST);
    // What else changes a draw or a clear when a host leaves it set.
    flag("FRAMEBUFFER_SRGB", GL_FRAMEBUFFER_SRGB);
    flag("DITHER", GL_DITHER);
    flag("RASTERIZER_DISCARD", GL_RASTERIZER_DISCARD);
    flag("COLOR_LOGIC_OP", GL_COLOR_LOGIC_OP);
    flag("POLYGON_SMOOTH", GL_POLYGON_SMOOTH);
    flag("POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL);
    flag("DEPTH_CLAMP", GL_DEPTH_CLAMP);
    flag("MULTISAMPLE", GL_MULTISAMPLE);
    flag("SAMPLE_COVERAGE", GL_SAMPLE_COVERAGE);
    flag("SAMPLE_ALPHA_TO_COVERAGE", GL_SAMPLE_ALPHA_TO_COVERAGE);
    flag("SAMPLE_ALPHA_TO_ONE", GL_SAMPLE_ALPHA_TO_ONE);
    flag("SAMPLE_MASK", GL_SAMPLE_MASK);
    flag("SAMPLE_SHADING", GL_SAMPLE_SHADING);
    flag("PRIMITIVE_RESTART", GL_PRIMITIVE_RESTART);
    for (int i = 0; i < 8; ++i)
        flag(("CLIP_DISTANCE" + std::to_string(i)).c_str(), GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    // Blending and the colour mask are per draw buffer, the scissor test per viewport: a host may set them on
    // one index alone.
    for (GLuint i = 0; i < 8; ++i) {
        // The unindexed BLEND flag above answers for draw buffer 0 alone, so a change on buffer 3
        // would show only here.
        s.values.emplace_back("BLEND buffer " + std::to_string(i), glIsEnabledi(GL_BLEND, i) ? 1 : 0);
        GLboolean m[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        glGetBooleani_v(GL_COLOR_WRITEMASK, i, m);
        // Packs the four channels into one number, red in the lowest bit: all on gives 15, and
        // blue alone off gives 1 + 2 + 8 = 11.
        s.values.emplace_back("COLOR_WRITEMASK buffer " + std::to_string(i), m[0] | m[1] << 1 | m[2] << 2 | m[3] << 3);
    }
    // A host may draw layers or views through a viewport array: glViewport, glScissor or glDepthRange called
    // by the frame would set every index to one value. Index 0 above, the second and the last index here.
    GLint viewports = 1;
    glGetIntegerv(GL_MAX_VIEWPORTS, &viewports);
    // Reads doubles because viewport rectangles and depth ranges may be fractional, and an integer
    // query would round them.
    auto indexed = [&](const char* name, GLenum e, GLuint index, int n) {
        GLdouble v[4] = {0.0, 0.0, 0.0, 0.0};
        glGetDoublei_v(e, index, v);
        for (int i = 0; i < n; ++i)
            s.values.emplace_back(std::string(name) + " viewport " + std::to_string(index) + "[" +
                                      std::to_string(i) + "]",
                                  v[i]);
    };
    indexed("DEPTH_RANGE", GL_DEPTH_RANGE, 0, 2);
    // With 16 viewports this visits indices 1 and 15. With 2 it visits index 1 twice, which only
    // repeats the same entries in both snapshots.
    for (GLuint index : {1u, static_cast<GLuint>(viewports > 1 ? viewports - 1 : 1)}) {
        indexed("VIEWPORT", GL_VIEWPORT, index, 4);
        indexed("SCISSOR_BOX", GL_SCISSOR_BOX, index, 4);
        indexed("DEPTH_RANGE", GL_DEPTH_RANGE, index, 2);
        s.values.emplace_back("SCISSOR_TEST viewport " + std::to_string(index),
                              glIsEnabledi(GL_SCISSOR_TEST, index) ? 1 : 0);
    }
    integer("BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB);
    integer("BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA);
    integer("BLEND_SRC_RGB", GL_BLEND_SRC_RGB);
    integer("BLEND_DST_RGB", GL_BLEND_DST_RGB);
    integer("BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA);
    integer("BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA);
    integer("LOGIC_OP_MODE", GL_LOGIC_OP_MODE);
    vec("POLYGON_MODE", GL_POLYGON_MODE, 2);
    integer("CULL_FACE_MODE", GL_CULL_FACE_MODE);
    integer("FRONT_FACE", GL_FRONT_FACE);
    integer("DEPTH_FUNC", GL_DEPTH_FUNC);
    integer("DEPTH_WRITEMASK", GL_DEPTH_WRITEMASK);
    // Both faces' stencil state and the clear values: the effect pass sets its own around its stencilled draws.
    const struct {
        const char* name;
        GLenum e;
    } stencil[] = {
        {"STENCIL_FUNC", GL_STENCIL_FUNC},
        {"STENCIL_REF", GL_STENCIL_REF},
        {"STENCIL_VALUE_MASK", GL_STENCIL_VALUE_MASK},
        {"STENCIL_WRITEMASK", GL_STENCIL_WRITEMASK},
        {"STENCIL_FAIL", GL_STENCIL_FAIL},
        {"STENCIL_PASS_DEPTH_FAIL", GL_STENCIL_PASS_DEPTH_FAIL},
        {"STENCIL_PASS_DEPTH_PASS", GL_STENCIL_PASS_DEPTH_PASS},
        {"STENCIL_BACK_FUNC", GL_STENCIL_BACK_FUNC},
        {"STENCIL_BACK_REF", GL_STENCIL_BACK_REF},
        {"STENCIL_BACK_VALUE_MASK", GL_STENCIL_BACK_VALUE_MASK},
        {"STENCIL_BACK_WRITEMASK", GL_STENCIL_BACK_WRITEMASK},
        {"STENCIL_BACK_FAIL", GL_STENCIL_BACK_FAIL},
        {"STENCIL_BACK_PASS_DEPTH_FAIL", GL_STENCIL_BACK_PASS_DEPTH_FAIL},
        {"STENCIL_BACK_PASS_DEPTH_PASS", GL_STENCIL_BACK_PASS_DEPTH_PASS},
        {"STENCIL_CLEAR_VALUE", GL_STENCIL_CLEAR_VALUE},
    };
    // Front and back faces are separate entries, so a change made to one face alone still shows.
    for (const auto& t : stencil)
        integer(t.name, t.e);
    // Read as a float so that 0.5 is recorded as 0.5; an integer query would return it scaled to
    // the integer range.
    GLfloat depthClear = 0.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClear);
    s.values.emplace_back("DEPTH_CLEAR_VALUE", depthClear);
    // Where clip control is not supported these names are invalid enums, and asking would leave a
    // GL error behind. The two entries are then absent, which keeps positions aligned only between
    // snapshots of equally capable contexts.
    if (GLEW_ARB_clip_control || GLEW_VERSION_4_5) {
        integer("CLIP_ORIGIN", GL_CLIP_ORIGIN);
        integer("CLIP_DEPTH_MODE", GL_CLIP_DEPTH_MODE);
    }
    // Pixel transfers: the parameters and the buffers a host's own uploads and reads go through.
    const struct {
        const char* name;
        GLenum e;
    } transfer[] = {
        {"UNPACK_ROW_LENGTH", GL_UNPACK_ROW_LENGTH},     {"UNPACK_SKIP_ROWS", GL_UNPACK_SKIP_ROWS},
        {"UNPACK_SKIP_PIXELS", GL_UNPACK_SKIP_PIXELS},   {"UNPACK_IMAGE_HEIGHT", GL_UNPACK_IMAGE_HEIGHT},
        {"UNPACK_SKIP_IMAGES", GL_UNPACK_SKIP_IMAGES},   {"UNPACK_SWAP_BYTES", GL_UNPACK_SWAP_BYTES},
        {"PACK_ROW_LENGTH", GL_PACK_ROW_LENGTH},         {"PACK_SKIP_ROWS", GL_PACK_SKIP_ROWS},
        {"PACK_SKIP_PIXELS", GL_PACK_SKIP_PIXELS},       {"PACK_SWAP_BYTES", GL_PACK_SWAP_BYTES},
        {"PIXEL_UNPACK_BUFFER_BINDING", GL_PIXEL_UNPACK_BUFFER_BINDING},
        {"PIXEL_PACK_BUFFER_BINDING", GL_PIXEL_PACK_BUFFER_BINDING},
    };
    // The buffer bindings matter as much as the parameters: with a pixel unpack buffer bound, GL
    // takes an upload's pointer as an offset into that buffer.
    for (const auto& t : transfer)
        integer(t.name, t.e);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int i = 0; i < 4; ++i)
        s.values.emplace_back("COLOR_CLEAR_VALUE[" + std::to_string(i) + "]", clear[i]);
    GLboolean mask[4];
    // The unindexed query answers for draw buffer 0, so a change there shows both here by channel
    // and in the packed entry above.
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i)
        s.values.emplace_back("COLOR_WRITEMASK[" + std::to_string(i) + "]", mask[i]);
    // Texture and sampler bindings are reported for the active unit, so the loop has to switch
    // units. The unit found here is put back afterwards; otherwise the capture itself would leave
    // unit 15 active and the next snapshot would report it.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 16; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        s.values.emplace_back("TEXTURE_BINDING_2D unit " + std::to_string(unit), bound);
        GLint sampler = 0;
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        s.values.emplace_back("SAMPLER_BINDING unit " + std::to_string(unit), sampler);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return s;
}

std::string GLStateSnapshot::DiffFrom(const GLStateSnapshot& before) const {
    std::string diff;
    // Pairs entries by index and labels them from this snapshot, without comparing names; entries
    // past the end of the shorter list are not looked at.
    for (size_t i = 0; i < values.size() && i < before.values.size(); ++i) {
        if (values[i].second != before.values[i].second) {
            char line[160];
            // The comparison is exact but %g prints six significant digits, so two large values
            // that differ slightly can look alike on their line.
            std::snprintf(line, sizeof(line), "%s: %g -> %g\n", values[i].first.c_str(), before.values[i].second,
                          values[i].second);
            diff += line;
        }
    }
    return diff;
}

// A generated name counts only once it has become an object, so a texture name never bound is not
// counted. Names above limit are missed, and a shader deleted while still attached to a program
// still counts.
GLObjectCensus GLObjectCensus::Take(unsigned limit) {
    GLObjectCensus c;
    for (GLuint name = 1; name <= limit; ++name) {
        c.textures += glIsTexture(name) ? 1 : 0;
        c.framebuffers += glIsFramebuffer(name) ? 1 : 0;
        c.programs += glIsProgram(name) ? 1 : 0;
        c.shaders += glIsShader(name) ? 1 : 0;
        c.vertexArrays += glIsVertexArray(name) ? 1 : 0;
        c.buffers += glIsBuffer(name) ? 1 : 0;
        c.queries += glIsQuery(name) ? 1 : 0;
    }
    return c;
}

// Compares totals, not names: deleting one texture and creating another leaves the two censuses
// equal.
bool GLObjectCensus::operator==(const GLObjectCensus& o) const {
    return textures == o.textures && framebuffers == o.framebuffers && programs == o.programs &&
           shaders == o.shaders && vertexArrays == o.vertexArrays && buffers == o.buffers && queries == o.queries;
}

std::string GLObjectCensus::ToString() const {
    // The fixed text takes 81 characters and each of the seven ints at most 11, 158 in all, so
    // nothing is cut.
    char text[200];
    std::snprintf(text, sizeof(text), "textures %d, framebuffers %d, programs %d, shaders %d, vertex arrays %d, "
                  "buffers %d, queries %d", textures, framebuffers, programs, shaders, vertexArrays, buffers, queries);
    return text;
}
