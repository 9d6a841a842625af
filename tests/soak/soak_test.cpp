// A long randomised host session against the built module, spoken to only through plugMain: several instances
// interleaved in one context and every kind of input a careless host sends. After every call the host's side
// is checked: no GL error, its GL state as it left it, only valid premultiplied colour inside its viewport and
// nothing outside, and no GL object of a deleted instance left behind.
//
// FX_SOAK_SEED, FX_SOAK_FRAMES and FX_SOAK_SECONDS override the seed and the two bounds; a failure names the
// seed and the step, so it replays exactly.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

#include "support/gl_state.h"
#include "support/module_fixture.h"

namespace {

// Printed at the start and again in the failure message, so a run with the default seed can be
// named and repeated like one with a chosen seed.
constexpr uint64_t kDefaultSeed = 0x7157A12Du;
constexpr int kDefaultFrames = 2500;
constexpr double kDefaultSeconds = 90.0;
// Once this many instances live, the draw that would have created another runs a frame instead.
constexpr int kMaxLiveInstances = 3;
const GLenum kInputFormats[3] = {GL_RGBA8, GL_RGBA16F, GL_RGBA32F};

// Base 0 lets the value be decimal or 0x hexadecimal, the form in which the seed is printed; a
// leading 0 means octal, so "010" is 8. An unset or empty variable gives the fallback.
uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

// splitmix64: the same sequence from every standard library, so a seed means the same session everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: Int(0, 2) takes the draw modulo 3 and gives 0, 1 or 2. It needs lo
    // <= hi, as a span of zero would divide by zero.
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    // The top 53 bits fill a double's precision exactly, so the result runs from 0 up to 1 - 2^-53
    // and never reaches 1.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Unlike Unit, this can return hi itself, since a value just under 1 rounds up to 1.0f in the
    // cast.
    float Float(float lo, float hi) { return lo + static_cast<float>(Unit()) * (hi - lo); }
    // It takes one draw whatever the answer. Adding or removing a draw anywhere shifts the ones
    // after it and so turns a known seed into another session.
    bool Chance(double p) { return Unit() < p; }

private:
    uint64_t state;
};

// Totals for the closing line. Only frames also steers the run, as the main loop stops on it; a
// frame that was meant to fail counts there too.
struct Figures {
    int frames = 0;
    int failedFrames = 0;
    int instances = 0;
    int badInputs = 0;
    int parameterSets = 0;
    int hugeViewports = 0;
};

// Which GL names are alive, per object kind; a plugin call's new names belong to the instance it was made for.
struct NameCensus {
    // Names above this limit are not seen. Each census asks GL about every name up to it for each
    // kind, so a larger limit makes every tracked call slower.
    static constexpr GLuint kLimit = 2048;
    static constexpr int kKinds = 7;
    std::vector<bool> alive[kKinds];

    // The glIs calls answer true only for names that have become objects: a generated buffer,
    // texture, framebuffer, vertex array or query counts from its first bind, not from glGen. The
    // order of the kinds here must match kKindNames and kProgramKind.
    static NameCensus Take() {
        NameCensus c;
        // One extra place lets a GL name be its own index; place 0 stays false, as 0 names no
        // object.
        for (auto& kind : c.alive)
            kind.assign(kLimit + 1, false);
        for (GLuint name = 1; name <= kLimit; ++name) {
            c.alive[0][name] = glIsTexture(name);
            c.alive[1][name] = glIsFramebuffer(name);
            c.alive[2][name] = glIsProgram(name);
            c.alive[3][name] = glIsShader(name);
            c.alive[4][name] = glIsVertexArray(name);
            c.alive[5][name] = glIsBuffer(name);
            c.alive[6][name] = glIsQuery(name);
        }
        return c;
    }
};

const char* const kKindNames[NameCensus::kKinds] = {"texture", "framebuffer", "program", "shader",
                                                    "vertex array", "buffer", "query"};
constexpr int kProgramKind = 2;
// Programs are shared by the instances on one context: one made by an instance that has gone belongs to the
// instances still live together, any of which may delete it, and none may be left once the last has gone.
constexpr int kSharedOwner = -3;

// The host's framebuffer: a colour texture a little larger than the viewport, so drawing outside shows.
struct HostSurface {
    GLuint texture = 0;
    GLuint fbo = 0;
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    // Where the picture lies in the texture, as x, y, width and height; Frame passes it to
    // glViewport and later uses it to tell inside pixels from outside ones.
    GLint viewport[4] = {0, 0, 0, 0};

    // The margin is split around the viewport: 100 x 3 with margins 5 and 4 gives a 105 x 7
    // texture and a viewport at (2, 2), leaving two columns on the left and three on the right.
    // The texels stay undefined until Frame clears them.
    void Make(int viewportWidth, int viewportHeight, int marginX, int marginY, GLenum internalFormat) {
        Release();
        format = internalFormat;
        // A viewport of 0 x 0 without a margin still gets a 1 x 1 texture, so the framebuffer has
        // storage to attach.
        width = std::max(1, viewportWidth + marginX);
        height = std::max(1, viewportHeight + marginY);
        viewport[0] = marginX / 2;
        viewport[1] = marginY / 2;
        viewport[2] = viewportWidth;
        viewport[3] = viewportHeight;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA,
                     format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Zeroing the names makes a second call harmless, which Make relies on because it starts with
    // a release even when nothing was made yet.
    void Release() {
        if (fbo)
            glDeleteFramebuffers(1, &fbo);
        if (texture)
            glDeleteTextures(1, &texture);
        fbo = texture = 0;
    }
    // Rows come bottom first, four floats a pixel. At 16 bytes a pixel, no GL pack alignment can
    // add padding between rows, so the vector's size is exact.
    std::vector<float> Read() const {
        std::vector<float> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return pixels;
    }
};

// An input texture of the host: possibly padded (allocated larger than the picture), of any format, and with
// content a sloppy host may produce.
struct HostInput {
    // The order matters: Make draws a number from 1 upwards to choose the bad content, and the
    // last two kinds are for float formats only.
    enum Content { kPremultiplied, kStraight, kOverRange, kNonFinite };
    GLuint texture = 0;
    ffgl::Texture record{};
    GLenum format = GL_RGBA8;
    Content content = kPremultiplied;

    // The format stays with the slot: every new format costs the software rasteriser new shader variants.
    void Make(Random& r, GLenum slotFormat, Figures& figures) {
        Release();
        format = slotFormat;
        const int w = r.Int(1, 80), h = r.Int(1, 60);
        // Each side is padded on its own half of the time, so a picture 50 wide may sit in a
        // texture 50 to 90 wide.
        const int hw = w + (r.Chance(0.5) ? r.Int(1, 40) : 0), hh = h + (r.Chance(0.5) ? r.Int(1, 40) : 0);
        content = kPremultiplied;
        if (r.Chance(0.25)) {
            // RGBA8 stores only values from 0 to 1, so it can hold a straight-alpha picture but
            // neither over-range nor non-finite texels. Its range is therefore 1 to 1, while the
            // float formats get 1 to 3.
            content = static_cast<Content>(r.Int(1, format == GL_RGBA8 ? 1 : 3));
            ++figures.badInputs;
        }
        std::vector<float> texels(static_cast<size_t>(hw) * hh * 4);
        for (int y = 0; y < hh; ++y)
            for (int x = 0; x < hw; ++x) {
                float* t = &texels[(static_cast<size_t>(y) * hw + x) * 4];
                if (x >= w || y >= h) {
                    // Padding is never part of the picture: make it loud.
                    t[0] = 1.0f, t[1] = 0.0f, t[2] = 1.0f, t[3] = 1.0f;
                    continue;
                }
                // Three texels in ten are fully clear or fully opaque, the ends where dividing by
                // alpha or blending tends to go wrong; the others take any alpha.
                const float a = r.Chance(0.3) ? (r.Chance(0.5) ? 0.0f : 1.0f) : r.Float(0, 1);
                // Multiplying by alpha keeps each colour channel at or below it, which is what the
                // output check later demands. The bad kinds skip this, so a texel may have colour
                // 0.9 with alpha 0.
                for (int c = 0; c < 3; ++c)
                    t[c] = content == kPremultiplied ? r.Float(0, 1) * a : r.Float(0, 1);
                t[3] = a;
                if (content == kOverRange)
                    for (int c = 0; c < 4; ++c)
                        t[c] = r.Float(-2, 60);
                // About a fifth of the texels get one special value in one channel, so good texels
                // lie beside bad ones and any spreading through filtering can happen.
                if (content == kNonFinite && r.Chance(0.2)) {
                    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity()};
                    t[r.Int(0, 3)] = specials[r.Int(0, 2)];
                }
            }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), hw, hh, 0, GL_RGBA, GL_FLOAT, texels.data());
        // The default minifying filter wants mipmaps. With only level 0 uploaded, the texture
        // would be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The picture's size comes first, then the allocated size; the two differ when the texture
        // is padded.
        record = ffgl::Texture{static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(hw),
                               static_cast<uint32_t>(hh), texture};
    }
    void Release() {
        if (texture)
            glDeleteTextures(1, &texture);
        texture = 0;
    }
};

// The host's own notes on one instance. The checks compare the module's answers with these, so
// they change only as the module is meant to change.
struct LiveInstance {
    void* handle = nullptr;
    // Counts up from 1 and is not reused, so it can serve as the owner number of GL names, where 0
    // and negative numbers have other meanings.
    int serial = 0;
    // The last record the module was given, at creation or by resize. It may differ from the GL
    // viewport, and it decides whether a frame is expected to succeed.
    ffgl::Viewport record{};
    GLenum surfaceFormat = GL_RGBA8;   // the format of the host's framebuffer for this instance
    double time = 0.0;
    // In the order of description.parameters, so one index serves both.
    std::vector<float> values;   // what the host believes each parameter holds
};

// Rows of the analysis field for a viewport record: 480 x rows texels, computed as the module does.
long long FieldRowsFor(const ffgl::Viewport& v) {
    // Zero sides count as 1. A record of 240 x 8 gives 480 * 8 / 240 = 16 rows, 0 x 0 gives 480,
    // and flatter shapes are raised to 16.
    const double w = std::max<uint32_t>(v.width, 1u), h = std::max<uint32_t>(v.height, 1u);
    return std::max(16LL, std::llround(std::min(480.0 * h / w, 1e15)));
}

class Soak : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        std::string error;
        ASSERT_TRUE(module.Describe(&description, nullptr, &error)) << error;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
        // Empties the GL error queue, so that the first checked call is not blamed for an error
        // raised during set-up.
        TakeGLErrors();
    }

    // Any broken promise ends the run: later steps would only report its consequences.
    void Broken(const std::string& what) {
        // Only the first failure is kept, because checks further down the same step may still call
        // this before the main loop sees Ok() turn false.
        if (failure.empty())
            failure = "step " + std::to_string(step) + ": " + what;
    }
    bool Ok() const { return failure.empty(); }

    // One plugMain call with the host's state captured before and compared after.
    ffgl::FFMixed Checked(const char* what, uint32_t code, ffgl::FFMixed input, void* instance) {
        // Taken right before the call, so what the host set up is the reference. The error queue
        // is read after the comparison, so an error the host left there unread would be blamed on
        // this call.
        const GLStateSnapshot before = GLStateSnapshot::Capture();
        const ffgl::FFMixed result = module.Call(code, input, instance);
        const std::string diff = GLStateSnapshot::Capture().DiffFrom(before);
        if (!diff.empty())
            Broken(std::string(what) + " changed the host's GL state:\n" + diff);
        const std::string errors = TakeGLErrors();
        if (!errors.empty())
            Broken(std::string(what) + " raised GL errors:\n" + errors);
        return result;
    }
    ffgl::FFMixed Checked(const char* what, uint32_t code, const void* input, void* instance) {
        ffgl::FFMixed m;
        m.PointerValue = const_cast<void*>(input);
        return Checked(what, code, m, instance);
    }
    // The pointer member is cleared first because it is wider than the 32-bit value on a 64-bit
    // build, and the rest of it would otherwise be undefined.
    ffgl::FFMixed Checked(const char* what, uint32_t code, uint32_t input, void* instance) {
        ffgl::FFMixed m;
        m.PointerValue = nullptr;
        m.UIntValue = input;
        return Checked(what, code, m, instance);
    }

    // Names that appeared during a call of `owner` are its own; names that vanished must have been its own.
    void Attribute(const NameCensus& before, const NameCensus& after, int owner, const char* what) {
        for (int kind = 0; kind < NameCensus::kKinds; ++kind)
            for (GLuint name = 1; name <= NameCensus::kLimit; ++name) {
                // A new name takes the owner of the call just made: 0 for the host, a serial for
                // an instance, -1 for an instantiate that should have failed.
                if (after.alive[kind][name] && !before.alive[kind][name])
                    owners[kind][name] = owner;
                if (!after.alive[kind][name] && before.alive[kind][name]) {
                    // The positive owner keeps the host and a failed instantiate out: only a live
                    // or departing instance may delete a shared program.
                    const bool shared = kind == kProgramKind && owners[kind][name] == kSharedOwner && owner > 0;
                    // A name that was alive before tracking began has no entry, and the map's
                    // lookup then gives 0, so it counts as the host's and no instance may delete
                    // it.
                    if (owners[kind][name] != owner && !shared)
                        Broken(std::string(what) + " deleted " + kKindNames[kind] + " " + std::to_string(name) +
                               " of " + (owners[kind][name] == 0 ? "the host" : "another instance"));
                    // GL hands out freed names again, so the old owner must go before the name
                    // comes back under another one.
                    owners[kind].erase(name);
                }
            }
    }
    // Keeps `census` current: called after every call that may create or delete GL objects.
    void Track(int owner, const char* what) {
        NameCensus after = NameCensus::Take();
        Attribute(census, after, owner, what);
        census = std::move(after);
    }
    // Books whatever changed since the last census to the host. Called just before a tracked
    // plugin call, it keeps the host's own new objects from being credited to the instance.
    void TakeHostCensus() { Track(0, "the host"); }

    void SetRandomParameter(LiveInstance& instance) {
        const size_t count = description.parameters.size();
        const bool badIndex = random->Chance(0.05);
        // A bad index is either just past the end, count to count + 9, or the largest 32-bit
        // value, where adding to the index would wrap round.
        const uint32_t index = badIndex ? (random->Chance(0.5) ? static_cast<uint32_t>(count) + random->Int(0, 9)
                                                               : 0xFFFFFFFFu)
                                        : static_cast<uint32_t>(random->Int(0, static_cast<int>(count) - 1));
        float value = 0.0f;
        const ParameterDescription* p = badIndex ? nullptr : &description.parameters[index];
        const double roll = random->Unit();
        bool bad = badIndex;
        // Six draws in ten stay in the parameter's range, two are finite but odd, two are NaN or
        // infinite. A bad index goes through the same choice, so both faults can come together.
        if (roll < 0.6) {
            value = p ? random->Float(p->minValue, p->maxValue) : 0.5f;
            if (p && p->type == ffgl::kParamOption)
                value = std::round(value);
        } else if (roll < 0.8) {
            // These are finite, so the module must accept them and clamp. Some may fall inside a
            // wide range, yet they are counted as bad inputs all the same.
            const float outside[] = {-1.0f, 2.5f, 1e30f, -1e30f, -0.0f, 1e-42f, 3.4e38f, 12.0f, -7.5f};
            value = outside[random->Int(0, 8)];
            bad = true;
        } else {
            const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
            value = nonFinite[random->Int(0, 3)];
            bad = true;
        }
        figures.badInputs += bad ? 1 : 0;
        ++figures.parameterSets;

        ffgl::SetParameter set{};
        set.index = index;
        set.value.PointerValue = nullptr;
        // The float travels as its bit pattern in the integer member; converting the number
        // instead would turn 0.5 into 0.
        set.value.UIntValue = ffgl::FloatBits(value);
        const uint32_t answer = Checked("set parameter", ffgl::kSetParameter, &set, instance.handle).UIntValue;
        // A bad index must fail whatever the value was. Returning here also keeps the null p and
        // the out-of-range index from being used below.
        if (!p) {
            if (answer != FF_FAIL)
                Broken("set parameter of index " + std::to_string(index) + " did not fail");
            return;
        }
        const bool finite = std::isfinite(value);
        if (answer != (finite ? FF_SUCCESS : FF_FAIL))
            Broken("set parameter " + p->name + " to " + std::to_string(value) + " answered " + std::to_string(answer));
        // With a range of 0 to 1, sending 2.5 leaves 1 and sending -1 leaves 0. A refused value
        // changes nothing here, so the read-back below also proves that the old value survived.
        if (finite)
            instance.values[index] = std::min(std::max(value, p->minValue), p->maxValue);
        const float stored =
            ffgl::BitsFloat(Checked("get parameter", ffgl::kGetParameter, index, instance.handle).UIntValue);
        // Compared bit for bit, so no rounding is forgiven. Only zeros of differing sign pass,
        // since -0.0f clamped against a minimum of 0 stays -0.0f here while the module may keep
        // plain zero.
        if (ffgl::FloatBits(stored) != ffgl::FloatBits(instance.values[index]) &&
            !(stored == 0.0f && instance.values[index] == 0.0f))
            Broken("parameter " + p->name + " holds " + std::to_string(stored) + ", expected " +
                   std::to_string(instance.values[index]) + " after sending " + std::to_string(value));
    }

    void SendTime(LiveInstance& instance) {
        const double roll = random->Unit();
        double t = instance.time;
        if (roll < 0.70) {
            const double steps[] = {1.0 / 60.0, 1.0 / 30.0, 1.0 / 144.0, 1.0 / 500.0, 0.2, 3.0};
            t += steps[random->Int(0, 5)];
        } else if (roll < 0.82) {
            // Time standing still.
        } else if (roll < 0.92) {
            t -= random->Float(0.001f, 5.0f);   // running backwards
        } else if (roll < 0.97) {
            const double odd[] = {0.0, -1.0, -1e9, 1e9, 1e30, -1e300, 1e300, 4294967296.5};
            // The odd time becomes the instance's clock and later steps go on from it. After 1e30,
            // adding 1/60 changes nothing, so the clock stands still until a large enough jump.
            t = odd[random->Int(0, 7)];
            ++figures.badInputs;
        } else {
            const double nonFinite[] = {std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity()};
            // Held apart from t, because a refused time must leave instance.time as it was.
            const double sent = nonFinite[random->Int(0, 2)];
            ++figures.badInputs;
            if (Checked("set time", ffgl::kSetTime, &sent, instance.handle).UIntValue != FF_FAIL)
                Broken("a non-finite host time was accepted");
            return;
        }
        instance.time = t;
        if (Checked("set time", ffgl::kSetTime, &t, instance.handle).UIntValue != FF_SUCCESS)
            Broken("set time " + std::to_string(t) + " failed");
    }

    void SendBeat(LiveInstance& instance) {
        // The phase follows the time just sent: 3.0 gives 0.5. fmod keeps the sign, so a time of
        // -1 gives a phase of -0.5, a finite value the module must accept.
        ffgl::BeatInfo beat{random->Float(60, 200), static_cast<float>(std::fmod(instance.time * 0.5, 1.0))};
        bool bad = false;
        if (random->Chance(0.05)) {
            const float odd[] = {-1.0f, 7.5f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()};
            (random->Chance(0.5) ? beat.bpm : beat.barPhase) = odd[random->Int(0, 4)];
            bad = true;
            ++figures.badInputs;
        }
        const uint32_t answer = Checked("set beat", ffgl::kSetBeatInfo, &beat, instance.handle).UIntValue;
        // Only NaN or infinity in either field may be refused. Finite nonsense such as a tempo of
        // -1 must still succeed.
        const bool finite = std::isfinite(beat.bpm) && std::isfinite(beat.barPhase);
        if (answer != (finite ? FF_SUCCESS : FF_FAIL))
            Broken(std::string("set beat info answered ") + std::to_string(answer) + (bad ? " (odd values)" : ""));
    }

    // A viewport for the next frame. The analysis field follows the record's aspect, and on a software
    // rasteriser a tall field costs seconds, so most viewports are wide; square and huge ones come rarely.
    ffgl::Viewport NextViewport() {
        // One draw settles the kind: 0.3% huge, 0.6% tiny or empty, about 24% moderately wide, and
        // the rest thin strips.
        const double roll = random->Unit();
        if (roll < 0.003) {
            ++figures.hugeViewports;
            const uint32_t m = static_cast<uint32_t>(maxTextureSize);
            // With a limit of 16384, the 16-wide one would need 480 * 16384 / 16 = 491520 rows, so
            // its frame must fail; the two wide ones need just 16.
            const ffgl::Viewport huge[] = {{0, 0, m, 16}, {0, 0, 16, m}, {0, 0, m / 4, 64}};
            return huge[random->Int(0, 2)];
        }
        if (roll < 0.009) {
            const ffgl::Viewport odd[] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 0}, {0, 0, 7, 3}, {0, 0, 17, 11}};
            return odd[random->Int(0, 4)];
        }
        const int w = random->Int(16, 240);
        // For w = 240 the first choice allows heights up to 32, a field of at most 64 rows; the
        // second allows up to 8, which stays at the minimum of 16 rows.
        const int h = roll < 0.25 ? random->Int(1, std::max(1, w * 64 / 480)) : random->Int(1, std::max(1, w / 30));
        return ffgl::Viewport{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    }

    void Create() {
        const bool nullRecord = random->Chance(0.08);
        // Drawn even when no record will be sent, so the number of draws does not depend on the
        // null case.
        ffgl::Viewport record = NextViewport();
        const ffgl::FFMixed result =
            Checked("instantiate", ffgl::kInstantiateGL, nullRecord ? nullptr : &record, nullptr);
        if (nullRecord) {
            ++figures.badInputs;
            // Failure has its own pointer value here, distinct from null. A null result is not
            // accepted as a refusal.
            if (result.PointerValue != FailPointer())
                Broken("instantiate without a viewport record did not fail");
            Track(-1, "a failed instantiate");
            // A refused instantiate has no handle to delete later, so whatever it created would
            // stay for good. Names still owned by -1 are exactly those.
            for (int kind = 0; kind < NameCensus::kKinds; ++kind)
                for (const auto& entry : owners[kind])
                    if (entry.second == -1)
                        Broken(std::string("a failed instantiate left ") + kKindNames[kind] + " " +
                               std::to_string(entry.first));
            return;
        }
        // Any record that is not null must give an instance, even 0 x 0 or one too tall for the
        // field. Size limits are judged by the frame call instead.
        if (result.PointerValue == nullptr || result.PointerValue == FailPointer()) {
            Broken("instantiate failed");
            Track(-1, "a failed instantiate");
            return;
        }
        LiveInstance instance;
        instance.handle = result.PointerValue;
        instance.serial = ++serials;
        instance.record = record;
        const GLenum formats[] = {GL_RGBA8, GL_RGBA16F, GL_RGBA32F};
        instance.surfaceFormat = formats[random->Int(0, 2)];
        instance.time = random->Float(0, 100);
        // A new instance is taken to start at the described defaults. If a parameter's first value
        // is refused, reading it back checks this.
        for (const ParameterDescription& p : description.parameters)
            instance.values.push_back(p.defaultValue);
        Track(instance.serial, "instantiate");
        instances.push_back(instance);
        ++figures.instances;
    }

    void Destroy(size_t which) {
        // A copy, because the erase below destroys the element, while the handle and serial are
        // still needed.
        const LiveInstance gone = instances[which];
        instances.erase(instances.begin() + static_cast<long>(which));
        if (Checked("deinstantiate", ffgl::kDeinstantiateGL, 0u, gone.handle).UIntValue != FF_SUCCESS)
            Broken("deinstantiate failed");
        Track(gone.serial, "deinstantiate");
        for (int kind = 0; kind < NameCensus::kKinds; ++kind)
            for (auto& entry : owners[kind]) {
                // While others live, a leftover program passes to the shared owner. If instance 1
                // made program 7 and goes first, 7 may stay for instance 2, but must be gone once
                // 2 is deleted. For other kinds, a leftover is an error at once.
                if (kind == kProgramKind && !instances.empty() &&
                    (entry.second == gone.serial || entry.second == kSharedOwner))
                    entry.second = kSharedOwner;
                else if (entry.second == gone.serial || entry.second == kSharedOwner)
                    Broken(std::string(instances.empty() && entry.second == kSharedOwner ? "the last instance left "
                                                                                          : "deinstantiate left ") +
                           kKindNames[kind] + " " + std::to_string(entry.first));
            }

        // A host that keeps using a deleted instance must be refused (nothing else lives at that address).
        ffgl::ProcessOpenGL none{0, nullptr, 0};
        ffgl::SetParameter set{};
        // Drawing, setting a parameter and deleting a second time: each must be refused by looking
        // at the handle alone.
        const struct {
            uint32_t code;
            const void* input;
        } stale[] = {{ffgl::kProcessOpenGL, &none}, {ffgl::kSetParameter, &set}, {ffgl::kDeinstantiateGL, nullptr}};
        for (const auto& call : stale) {
            ++figures.badInputs;
            if (Checked("a call on a deleted instance", call.code, call.input, gone.handle).UIntValue != FF_FAIL)
                Broken("code " + std::to_string(call.code) + " on a deleted instance did not fail");
        }
    }

    // One host frame: change parameters, time and beat, resize, build a fresh surface, make the
    // call, then judge the answer and every pixel. What should happen is worked out before the
    // call, from the input list and the last record sent.
    void Frame(LiveInstance& instance) {
        for (int n = random->Int(0, 3); n > 0; --n)
            SetRandomParameter(instance);
        // Must come before the beat, whose phase is computed from instance.time.
        SendTime(instance);
        SendBeat(instance);

        // The host resizes nearly every frame; now and then its record disagrees with its GL viewport.
        const ffgl::Viewport viewport = NextViewport();
        ffgl::Viewport record = viewport;
        if (random->Chance(0.03)) {
            // Only the record lies; the GL viewport and surface keep the true size. A width of 3
            // with the largest height asks for far too many rows and must fail, while 0 x 0 counts
            // as 1 x 1 and must draw.
            const ffgl::Viewport lies[] = {{0, 0, 0, 0}, {0, 0, 0xFFFFFFFFu, 1}, {0, 0, 3, 0xFFFFFFFFu},
                                           {0, 0, viewport.width * 3, viewport.height}};
            record = lies[random->Int(0, 3)];
            ++figures.badInputs;
        }
        // A resize is left out only when the size is unchanged, about one time in ten. The draw
        // stands first so that it is taken in either case.
        if (random->Chance(0.9) || record.width != instance.record.width || record.height != instance.record.height) {
            if (Checked("resize", ffgl::kResize, &record, instance.handle).UIntValue != FF_SUCCESS)
                Broken("resize failed");
            instance.record = record;
        }
        // A side may already be at the texture limit, where a margin would make the surface
        // impossible to allocate. At a limit of 16384, 16384 x 16 is 262144 pixels and so gets
        // none.
        const bool huge = viewport.width * viewport.height > 200000u;
        surface.Make(static_cast<int>(viewport.width), static_cast<int>(viewport.height), huge ? 0 : random->Int(0, 6),
                     huge ? 0 : random->Int(0, 6), instance.surfaceFormat);
        if (random->Chance(0.05)) {
            const int slot = random->Int(0, 2);
            inputs[slot].Make(*random, kInputFormats[slot], figures);
        }

        // The input list, and now and then a broken one.
        HostInput& input = inputs[random->Int(0, 2)];
        // A copy, so that the broken fields set below do not damage the slot's own record for
        // later frames.
        ffgl::Texture record0 = input.record;
        ffgl::Texture* list[2] = {&record0, &inputs[0].record};
        ffgl::ProcessOpenGL frame{1, list, surface.fbo};
        const ffgl::ProcessOpenGL* sent = &frame;
        bool validInput = true;
        if (random->Chance(0.08)) {
            ++figures.badInputs;
            switch (random->Int(0, 8)) {
            // Cases 0 to 6 give the module no usable picture, so the frame must fail and leave the
            // surface alone. Cases 7 and 8 are odd but still drawable, so validInput stays true
            // and success is demanded.
            case 0: frame.numInputTextures = 0; validInput = false; break;
            case 1: frame.numInputTextures = 0; frame.inputTextures = nullptr; validInput = false; break;
            case 2: frame.inputTextures = nullptr; validInput = false; break;
            case 3: list[0] = nullptr; validInput = false; break;
            case 4: sent = nullptr; validInput = false; break;
            case 5: record0.width = 0; validInput = false; break;
            case 6: record0.handle = 0; validInput = false; break;
            case 7: frame.numInputTextures = 2; break;                                 // more than it takes
            case 8: record0.hardwareWidth = 0; record0.hardwareHeight = 1; break;    // allocated size below picture
            }
        }
        // Judged by the record the module holds, not by the GL viewport, because the field is
        // sized from the record.
        const bool fieldPossible = FieldRowsFor(instance.record) <= maxTextureSize;
        const bool expectSuccess = validInput && fieldPossible;

        // The host's own state around the call.
        static const GLfloat kSentinel[4] = {0.25f, 0.125f, 0.375f, 0.5f};
        glBindFramebuffer(GL_FRAMEBUFFER, surface.fbo);
        glViewport(0, 0, surface.width, surface.height);
        // These values are exact in both float formats. In RGBA8, 0.25 is stored as 64/255, about
        // 0.251, which the tolerance allows. Drawing outside the viewport shows as a difference
        // from them.
        glClearColor(kSentinel[0], kSentinel[1], kSentinel[2], kSentinel[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(surface.viewport[0], surface.viewport[1], surface.viewport[2], surface.viewport[3]);
        // Changed after the clear, so a module that clears with the host's colour leaves alpha 1
        // where the check expects 0.5.
        glClearColor(random->Float(0, 1), 0.5f, 0.25f, 1.0f);
        glScissor(random->Int(0, 9), random->Int(0, 9), random->Int(1, 99), random->Int(1, 99));
        const GLint alignments[] = {1, 2, 4, 8};
        // Unusual alignments catch a module that uploads or reads rows while assuming the default
        // of 4, and one that sets its own without putting the host's back.
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignments[random->Int(0, 3)]);
        glPixelStorei(GL_PACK_ALIGNMENT, alignments[random->Int(0, 3)]);
        // The first bind turns the generated names into objects, so it has to come before the
        // census below; otherwise they would seem to be made by the plugin call.
        glBindVertexArray(hostVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, hostBuffer);
        TakeHostCensus();

        const FFResult result = Checked("process frame", ffgl::kProcessOpenGL, sent, instance.handle).UIntValue;
        // Objects made during the frame are booked to this instance, so Destroy will expect them
        // gone.
        Track(instance.serial, "process frame");

        // Returns to plain defaults, so the host's own uploads, surfaces and reads between frames
        // do not depend on the random state.
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        ++figures.frames;
        if (result != FF_SUCCESS)
            ++figures.failedFrames;
        std::ostringstream where;
        where << "frame of instance " << instance.serial << " at viewport " << viewport.width << "x" << viewport.height
              << " (record " << instance.record.width << "x" << instance.record.height << ", surface format 0x"
              << std::hex << surface.format << std::dec << ", input " << record0.width << "x" << record0.height
              << " in " << record0.hardwareWidth << "x" << record0.hardwareHeight << " format 0x" << std::hex
              << input.format << std::dec << " content " << input.content << ", parameters";
        // Only parameters away from their default are listed, which keeps a failure message short
        // yet enough to set up the frame by hand.
        for (size_t i = 0; i < instance.values.size(); ++i)
            if (instance.values[i] != description.parameters[i].defaultValue)
                where << " " << description.parameters[i].name << "=" << instance.values[i];
        where << ")";
        // It counts both ways: succeeding on a broken input is as much an error as failing on a
        // good one.
        if (result != (expectSuccess ? FF_SUCCESS : FF_FAIL)) {
            Broken(where.str() + " answered " + std::to_string(result));
            return;
        }

        // Inside the viewport only valid premultiplied colour; outside, and after a failed frame everywhere,
        // the host's own pixels. The colour is promised only for a valid input: in "Motion" mode the still
        // parts show the host's input untouched, so a host's invalid colour comes back to it.
        const bool promised = input.content == HostInput::kPremultiplied;
        // The Studio 3D look is drawn after the effect's own guard and, by its design, pushes saturation past
        // the colour's range and lays highlights over it; only finiteness is promised there.
        const int studio = description.Find("Studio_3D");
        const bool inRange = studio < 0 || instance.values[static_cast<size_t>(studio)] <= 0.001f;
        const std::vector<float> pixels = surface.Read();
        // One and a half steps of an 8-bit channel, about 0.006, cover rounding of both the stored
        // value and the sentinel; the float formats get 0.002.
        const float tolerance = surface.format == GL_RGBA8 ? 1.5f / 255.0f : 2e-3f;
        for (int y = 0; y < surface.height && Ok(); ++y)
            for (int x = 0; x < surface.width && Ok(); ++x) {
                const float* p = &pixels[(static_cast<size_t>(y) * surface.width + x) * 4];
                // After a failed frame no pixel counts as inside, so the whole surface must still
                // hold the sentinel.
                const bool inside = result == FF_SUCCESS && x >= surface.viewport[0] && y >= surface.viewport[1] &&
                                    x < surface.viewport[0] + surface.viewport[2] &&
                                    y < surface.viewport[1] + surface.viewport[3];
                bool good = true;
                for (int c = 0; c < 4; ++c) {
                    // With alpha 0.5 on an RGBA8 surface a colour of 0.505 passes and 0.51 does
                    // not. Inside pixels of an input that was not premultiplied match neither
                    // branch and are not judged.
                    if (inside && promised)
                        good = good && std::isfinite(p[c]) &&
                               (!inRange || (p[c] >= -tolerance && p[c] <= 1.0f + tolerance &&
                                             (c == 3 || p[c] <= p[3] + tolerance)));
                    else if (!inside)
                        good = good && std::fabs(p[c] - kSentinel[c]) <= tolerance;
                }
                if (!good) {
                    std::ostringstream what;
                    what << where.str() << ": pixel (" << x << ", " << y << ") "
                         << (inside ? "inside" : "outside") << " the viewport is (" << p[0] << ", " << p[1] << ", "
                         << p[2] << ", " << p[3] << ")";
                    Broken(what.str());
                }
            }
    }

    void Foreign() {
        // Pointers the module never handed out: a host's own object, and a code it does not know.
        int foreign[16] = {};
        ffgl::ProcessOpenGL none{0, nullptr, 0};
        figures.badInputs += 3;
        // The checks are joined by "or", so the first wrong answer skips the remaining calls. The
        // unknown code goes with a live handle, so it must be refused for the code itself.
        if (Checked("process on a foreign pointer", ffgl::kProcessOpenGL, &none, foreign).UIntValue != FF_FAIL ||
            Checked("deinstantiate a foreign pointer", ffgl::kDeinstantiateGL, 0u, foreign).UIntValue != FF_FAIL ||
            Checked("an unknown code", 0x7FFFu, 0u, instances.empty() ? nullptr : instances[0].handle).UIntValue !=
                FF_FAIL)
            Broken("a foreign pointer or an unknown code was not refused");
    }

    PluginDescription description;
    GLint maxTextureSize = 0;
    // Borrowed from the test body, which owns the generator. It must be set before any helper that
    // draws is called.
    Random* random = nullptr;
    Figures figures;
    std::string failure;
    // Stays 0 during set-up, and the final clean-up reports under the number of the last step.
    long step = 0;
    int serials = 0;
    std::vector<LiveInstance> instances;
    // Owner of each tracked name by kind: 0 is the host, a positive number an instance's serial,
    // -1 a failed instantiate, and kSharedOwner a program that outlived its maker.
    std::map<GLuint, int> owners[NameCensus::kKinds];
    NameCensus census;
    HostSurface surface;
    HostInput inputs[3];
    GLuint hostVertexArray = 0;
    GLuint hostBuffer = 0;
};

TEST_F(Soak, RandomHostSessionKeepsEveryPromise) {
    const uint64_t seed = EnvNumber("FX_SOAK_SEED", kDefaultSeed);
    const long maxFrames = static_cast<long>(EnvNumber("FX_SOAK_FRAMES", kDefaultFrames));
    const double maxSeconds = static_cast<double>(EnvNumber("FX_SOAK_SECONDS", static_cast<uint64_t>(kDefaultSeconds)));
    std::printf("soak: seed 0x%llx (FX_SOAK_SEED), at most %ld frames (FX_SOAK_FRAMES) or %.0f s (FX_SOAK_SECONDS)\n",
                static_cast<unsigned long long>(seed), maxFrames, maxSeconds);
    Random r(seed);
    random = &r;
    // The time limit only decides where a session stops. A slow machine runs fewer steps of the
    // same sequence, so replaying a late failure may need a higher limit.
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };

    census = NameCensus::Take();
    // Kept from before the host makes anything, for the comparison at the very end.
    const NameCensus initial = census;
    glGenVertexArrays(1, &hostVertexArray);
    glGenBuffers(1, &hostBuffer);
    // All slots must be filled before the first frame, which may pick any of them. Each slot keeps
    // its format when its picture is replaced later.
    for (int slot = 0; slot < 3; ++slot)
        inputs[slot].Make(r, kInputFormats[slot], figures);
    TakeHostCensus();

    while (Ok() && figures.frames < maxFrames && elapsed() < maxSeconds) {
        ++step;
        const double roll = r.Unit();
        // About 1% of steps create, 0.5% delete, 0.5% use foreign pointers and 98% draw. A create
        // drawn while the maximum is live matches no later special case and becomes a frame.
        if (instances.empty() || (roll < 0.01 && instances.size() < kMaxLiveInstances)) {
            Create();
        } else if (roll >= 0.01 && roll < 0.015) {
            Destroy(static_cast<size_t>(r.Int(0, static_cast<int>(instances.size()) - 1)));
        } else if (roll >= 0.015 && roll < 0.02) {
            Foreign();
        } else {
            Frame(instances[static_cast<size_t>(r.Int(0, static_cast<int>(instances.size()) - 1))]);
        }
    }
    // Runs even after a failure, so the instances are gone before the context is. Deleting the
    // last one is also what proves that no shared program remains.
    while (!instances.empty())
        Destroy(instances.size() - 1);

    // The host's own objects must go before the last census, or they would count as a difference
    // from the start.
    surface.Release();
    for (HostInput& input : inputs)
        input.Release();
    glDeleteVertexArrays(1, &hostVertexArray);
    glDeleteBuffers(1, &hostBuffer);
    TakeHostCensus();
    // Compares the actual sets of names, not just their number. It is skipped after a failure,
    // when leftovers would be no news.
    for (int kind = 0; kind < NameCensus::kKinds && Ok(); ++kind)
        if (census.alive[kind] != initial.alive[kind])
            Broken(std::string("the session ended with another set of ") + kKindNames[kind] + " names than it began");

    std::printf("soak figures: %d frames (%d failed as the rules say), %d instances, %d bad inputs tried, "
                "%d parameter values sent, %d huge viewports, %.1f s\n",
                figures.frames, figures.failedFrames, figures.instances, figures.badInputs, figures.parameterSets,
                figures.hugeViewports, elapsed());
    EXPECT_TRUE(Ok()) << failure << "\n(replay with FX_SOAK_SEED=0x" << std::hex << seed << ")";
}

}  // namespace
