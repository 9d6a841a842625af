// The module as a host sees it: identity, parameters, and every bad input a host can send.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "support/gl_state.h"
#include "support/module_fixture.h"

namespace {

// One row of the expected parameter list. A row's position in the table is the parameter's index,
// so the struct holds no index. For the option rows options lists the labels, minValue is 0 and
// maxValue is the last element's number: Material has 12 labels and a maximum of 11. Standard
// parameters leave options empty.
struct ExpectedParam {
    const char* name;
    const char* displayName;
    uint32_t type;
    float defaultValue;
    float minValue;
    float maxValue;
    std::vector<std::string> options;
};

// The small, even input the host-call tests draw: 16 x 8 of one grey.
bool UploadGreyInput(HostCanvas& canvas, bool pad) {
    // The fill value 200 goes into all 512 bytes, alpha included, so the picture is not fully
    // opaque: its alpha is 200 of 255, about 0.78. The pad flag is handed on to the canvas, and
    // the caller has to check the result, because a frame needs this texture.
    Image picture;
    picture.width = 16;
    picture.height = 8;
    picture.rgba.assign(16 * 8 * 4, 200);
    return canvas.UploadInput(picture, pad);
}

const std::vector<ExpectedParam>& ExpectedParameters() {
    // The order matters beyond this table. Other tests use bare indices into the same list: 3 is
    // Sat_Boost, 14 is Material, 20 is Render_Scale, and 21 is the first index past the end. A row
    // inserted in the middle shifts those numbers, and a row added at the end makes 21 valid. The
    // table is built on the first call and lives until the program ends, so the returned reference
    // stays good.
    static const std::vector<ExpectedParam> table = {
        {"Hue", "Hue", ffgl::kParamStandard, 0.15f, 0.0f, 1.0f, {}},
        {"Range", "Range", ffgl::kParamStandard, 0.07f, 0.0f, 0.5f, {}},
        {"Softness", "Softness", ffgl::kParamStandard, 0.05f, 0.0f, 0.3f, {}},
        {"Sat_Boost", "Sat Boost", ffgl::kParamStandard, 1.2f, 0.0f, 2.0f, {}},
        {"Volume_3D", "Volume 3D", ffgl::kParamStandard, 0.0f, 0.0f, 1.0f, {}},
        {"Mix", "Mix", ffgl::kParamStandard, 1.0f, 0.0f, 1.0f, {}},
        {"Motion_Mode", "Motion Mode", ffgl::kParamOption, 0.0f, 0.0f, 1.0f, {"No Motion", "Motion"}},
        {"Motion", "Motion", ffgl::kParamStandard, 1.0f, 0.0f, 1.0f, {}},
        {"Motion_Sens", "Motion Sens", ffgl::kParamStandard, 0.6f, 0.0f, 1.0f, {}},
        {"Motion_Decay", "Motion Decay", ffgl::kParamStandard, 0.92f, 0.0f, 0.99f, {}},
        {"Studio_3D", "Studio 3D", ffgl::kParamStandard, 0.0f, 0.0f, 1.0f, {}},
        {"Debris", "Debris", ffgl::kParamStandard, 0.35f, 0.0f, 1.0f, {}},
        {"Collide", "Collide", ffgl::kParamStandard, 1.0f, 0.0f, 1.0f, {}},
        {"Ground", "Ground", ffgl::kParamStandard, 1.0f, 0.0f, 1.0f, {}},
        {"Material", "Material", ffgl::kParamOption, 0.0f, 0.0f, 11.0f,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", ffgl::kParamStandard, 0.8f, 0.0f, 1.0f, {}},
        {"Inertia", "Inertia", ffgl::kParamStandard, 1.0f, 0.0f, 2.0f, {}},
        {"Scope", "Scope", ffgl::kParamOption, 0.0f, 0.0f, 1.0f, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", ffgl::kParamOption, 0.0f, 0.0f, 1.0f, {"Alpha (OrvAlpha)", "Luma Key"}},
        {"Luma_Key", "Luma Key", ffgl::kParamStandard, 0.12f, 0.0f, 1.0f, {}},
        {"Render_Scale", "Render Scale", ffgl::kParamOption, 0.0f, 0.0f, 3.0f, {"Auto", "Full", "75%", "50%"}},
    };
    return table;
}

TEST_F(ModuleTest, IdentityThroughTheInfoRecords) {
    // The record comes back as a pointer inside the mixed value. The assertion stops the test on
    // null before a field is read.
    const auto* info = static_cast<const ffgl::PluginInfo*>(Call(ffgl::kGetInfo, 0u).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->apiMajor, 2u);
    EXPECT_EQ(info->apiMinor, 1u);
    // The identifier is compared by an explicit length of 4, because the field is not relied on to
    // end in a zero. The name is bounded the same way with strnlen at 16, so a name filling the
    // whole field would not be read past its end.
    EXPECT_EQ(std::string(info->uniqueId, 4), "Q9TW");
    EXPECT_EQ(std::string(info->name, strnlen(info->name, 16)), "Orvi Tintward");
    EXPECT_EQ(info->type, ffgl::kTypeEffect);

    const auto* extended = static_cast<const ffgl::PluginExtendedInfo*>(Call(ffgl::kGetExtendedInfo, 0u).PointerValue);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->versionMajor, 1u);
    EXPECT_EQ(extended->versionMinor, 0u);
    EXPECT_STREQ(extended->description, "");
    EXPECT_STREQ(extended->about, "");

    // A minimum and a maximum of 1 together mean the effect takes exactly one input texture. The
    // last query uses a capability number the module does not know, and the expected answer is 0.
    EXPECT_EQ(Call(ffgl::kGetPluginCaps, static_cast<uint32_t>(ffgl::kCapMinInputFrames)).UIntValue, 1u);
    EXPECT_EQ(Call(ffgl::kGetPluginCaps, static_cast<uint32_t>(ffgl::kCapMaxInputFrames)).UIntValue, 1u);
    EXPECT_EQ(Call(ffgl::kGetPluginCaps, static_cast<uint32_t>(ffgl::kCapSetTime)).UIntValue, 1u);
    EXPECT_EQ(Call(ffgl::kGetPluginCaps, 12345u).UIntValue, 0u);
}

TEST_F(ModuleTest, ParameterListAsAHostShowsIt) {
    HostInstance instance(module);
    std::string error;
    ASSERT_TRUE(instance.Create(64, 36, &error)) << error;
    PluginDescription d;
    ASSERT_TRUE(module.Describe(&d, instance.Handle(), &error)) << error;
    const auto& expected = ExpectedParameters();
    // This has to be an assertion and not an expectation: the loop below indexes the description
    // by the expected table's size, and a shorter list would be read past its end.
    ASSERT_EQ(d.parameters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ParameterDescription& p = d.parameters[i];
        const ExpectedParam& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.displayName, e.displayName);
        EXPECT_EQ(p.type, e.type);
        // Exact single-precision values: the host stores them.
        EXPECT_EQ(ffgl::FloatBits(p.defaultValue), ffgl::FloatBits(e.defaultValue));
        EXPECT_EQ(p.minValue, e.minValue);
        EXPECT_EQ(p.maxValue, e.maxValue);
        EXPECT_EQ(p.options, e.options);
        // The value of option element k is k itself, so a host picks "Fragment" in Material by
        // sending 2.0. The clamping test relies on the same rule when it sends 9.0 to index 14.
        for (size_t k = 0; k < p.optionValues.size(); ++k)
            EXPECT_EQ(p.optionValues[k], static_cast<float>(k));
        // A standard parameter counts as one element, not zero; an option counts its labels, so
        // Render_Scale answers 4.
        EXPECT_EQ(Call(ffgl::kGetNumElements, static_cast<uint32_t>(i)).UIntValue,
                  e.options.empty() ? 1u : static_cast<uint32_t>(e.options.size()));
        EXPECT_EQ(Call(ffgl::kGetParameterVisibility, static_cast<uint32_t>(i)).UIntValue, 1u);
        EXPECT_EQ(Call(ffgl::kGetParameterUsage, static_cast<uint32_t>(i)).UIntValue, 0u);
        // A new instance starts at the defaults.
        EXPECT_EQ(instance.GetParameter(static_cast<uint32_t>(i)), e.defaultValue);
    }
}

TEST_F(ModuleTest, DisplayNameIsCutAtTheHostsBufferWithoutTerminator) {
    HostInstance instance(module);
    std::string error;
    ASSERT_TRUE(instance.Create(64, 36, &error)) << error;
    char buffer[8];
    // The buffer has 8 bytes but the request below declares only 4. The fill character shows where
    // writing stopped: "Sat Boost" becomes "Sat " and the four marks behind it must survive. A
    // terminator written after the cut would replace the first mark.
    std::memset(buffer, '#', sizeof(buffer));
    ffgl::ParameterText request{3, {buffer, 4}};
    ASSERT_EQ(Call(ffgl::kGetParameterDisplayName, &request, instance.Handle()).UIntValue, FF_SUCCESS);
    EXPECT_EQ(std::string(buffer, 8), "Sat ####");
}

TEST_F(ModuleTest, DisplayTextsBelongToTheirInstance) {
    HostInstance a(module), b(module);
    std::string error;
    ASSERT_TRUE(a.Create(64, 36, &error)) << error;
    ASSERT_TRUE(b.Create(64, 36, &error)) << error;
    ASSERT_TRUE(a.SetParameter(0, 0.25f));
    ASSERT_TRUE(b.SetParameter(0, 0.75f));
    // Both pointers are fetched before either text is compared. With one buffer shared between
    // instances, the second call would overwrite the first text and textA would read "0.750".
    // Comparing textA before asking for textB would let that pass unnoticed.
    const char* textA = static_cast<const char*>(Call(ffgl::kGetParameterDisplay, 0u, a.Handle()).PointerValue);
    const char* textB = static_cast<const char*>(Call(ffgl::kGetParameterDisplay, 0u, b.Handle()).PointerValue);
    ASSERT_NE(textA, nullptr);
    ASSERT_NE(textB, nullptr);
    EXPECT_STREQ(textA, "0.250");   // still intact after the other instance answered
    EXPECT_STREQ(textB, "0.750");
    // Index 20 is Render_Scale, which this test never sets, so it still holds its default 0. An
    // option is displayed by its label, here "Auto", and not as a number like "0.000".
    const char* label = static_cast<const char*>(Call(ffgl::kGetParameterDisplay, 20u, a.Handle()).PointerValue);
    EXPECT_STREQ(label, "Auto");
}

TEST_F(ModuleTest, BadHostInputsFailWithoutCrashing) {
    HostInstance instance(module);
    std::string error;
    ASSERT_TRUE(instance.Create(64, 36, &error)) << error;
    void* live = instance.Handle();
    int bogusStorage = 0;
    // A readable address that was never handed out as an instance. The module has to tell it from
    // a real handle by something other than a null check.
    void* bogus = &bogusStorage;

    ffgl::SetParameter badIndex{99, {}};
    ffgl::Range badRange{99, 0, 0};
    // Material's elements run from 0 to 11, so 12 is the first one beyond the end. The record
    // after it names parameter 0, Hue, which is a standard parameter and has no labels.
    ffgl::ElementRef badElement{14, 12};
    ffgl::ElementRef notOption{0, 0};
    ffgl::ParameterText nullBuffer{0, {nullptr, 10}};
    // Four ways to send a frame without a usable picture: no inputs at all, a list holding a null
    // entry, a count of 1 with a null list, and a texture record whose fields are zero. They are
    // kept apart because each would go wrong at a different step of reading the input.
    ffgl::ProcessOpenGL noInputs{0, nullptr, 0};
    ffgl::Texture* nullEntry[1] = {nullptr};
    ffgl::ProcessOpenGL nullTexture{1, nullEntry, 0};
    ffgl::ProcessOpenGL nullList{1, nullptr, 0};
    ffgl::Texture zero{0, 0, 0, 0, 0};
    ffgl::Texture* zeroEntry[1] = {&zero};
    ffgl::ProcessOpenGL zeroTexture{1, zeroEntry, 0};
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* what;
        uint32_t code;
        ffgl::FFMixed input;
        void* instance;
    };
    // The pointer member is cleared first because UIntValue fills only the low 32 bits of the
    // union on a 64-bit build. Without that, the upper half would be indeterminate, and a call
    // reading the value as a pointer would see an arbitrary address.
    auto u = [](uint32_t v) { ffgl::FFMixed m; m.PointerValue = nullptr; m.UIntValue = v; return m; };
    auto p = [](const void* v) { ffgl::FFMixed m; m.PointerValue = const_cast<void*>(v); return m; };
    const Case failures[] = {
        {"unknown code", 999, u(0), nullptr},
        {"old initialise", ffgl::kInitialiseV1, u(0), nullptr},
        {"retired 3", 3, u(0), nullptr},
        {"retired 11", 11, u(0), live},
        {"retired 12", 12, u(0), nullptr},
        {"retired 14", 14, u(0), nullptr},
        {"thumbnail", ffgl::kGetThumbnail, u(0), nullptr},
        {"group", ffgl::kGetParameterGroup, u(0), nullptr},
        {"default of a bad index", ffgl::kGetParameterDefault, u(21), nullptr},
        {"type of a bad index", ffgl::kGetParameterType, u(21), nullptr},
        {"elements of a bad index", ffgl::kGetNumElements, u(21), nullptr},
        {"element value out of range", ffgl::kGetElementValue, p(&badElement), nullptr},
        {"element value of a non-option", ffgl::kGetElementValue, p(&notOption), nullptr},
        {"element value without a record", ffgl::kGetElementValue, p(nullptr), nullptr},
        {"range without a record", ffgl::kGetRange, p(nullptr), nullptr},
        {"range of a bad index", ffgl::kGetRange, p(&badRange), nullptr},
        {"visibility of a bad index", ffgl::kGetParameterVisibility, u(21), nullptr},
        {"set parameter without an instance", ffgl::kSetParameter, p(&badIndex), nullptr},
        {"set parameter with a bogus instance", ffgl::kSetParameter, p(&badIndex), bogus},
        {"set parameter without a record", ffgl::kSetParameter, p(nullptr), live},
        {"set parameter of a bad index", ffgl::kSetParameter, p(&badIndex), live},
        {"get parameter of a bad index", ffgl::kGetParameter, u(21), live},
        {"get parameter without an instance", ffgl::kGetParameter, u(0), nullptr},
        {"input status beyond the inputs", ffgl::kGetInputStatus, u(1), live},
        {"process without an instance", ffgl::kProcessOpenGL, p(&noInputs), nullptr},
        {"process with a bogus instance", ffgl::kProcessOpenGL, p(&noInputs), bogus},
        {"process without a record", ffgl::kProcessOpenGL, p(nullptr), live},
        {"process without inputs", ffgl::kProcessOpenGL, p(&noInputs), live},
        {"process with a null list", ffgl::kProcessOpenGL, p(&nullList), live},
        {"process with a null texture", ffgl::kProcessOpenGL, p(&nullTexture), live},
        {"process with an empty texture", ffgl::kProcessOpenGL, p(&zeroTexture), live},
        {"set time without a value", ffgl::kSetTime, p(nullptr), live},
        {"set time to NaN", ffgl::kSetTime, p(&nan), live},
        {"resize without a record", ffgl::kResize, p(nullptr), live},
        {"beat info without a record", ffgl::kSetBeatInfo, p(nullptr), live},
        {"events without a record", ffgl::kGetParameterEvents, p(nullptr), live},
        {"display name without a buffer", ffgl::kGetParameterDisplayName, p(&nullBuffer), live},
        {"display name without a record", ffgl::kGetParameterDisplayName, p(nullptr), live},
        {"set option element value", ffgl::kSetElementValue, p(&badIndex), live},
        {"deinstantiate a bogus instance", ffgl::kDeinstantiateGL, u(0), bogus},
        {"deinstantiate without an instance", ffgl::kDeinstantiateGL, u(0), nullptr},
    };
    // The cases run in order on the one live instance. No deinstantiate case is given the live
    // handle, so it stays valid for the calls further down.
    for (const Case& c : failures)
        EXPECT_EQ(module.Call(c.code, c.input, c.instance).UIntValue, FF_FAIL) << c.what;

    // Calls that answer with a name or a label report failure as a null pointer, so they are
    // checked through PointerValue and kept in a table of their own.
    const Case nullPointers[] = {
        {"name of a bad index", ffgl::kGetParameterName, u(21), nullptr},
        {"label out of range", ffgl::kGetElementLabel, p(&badElement), nullptr},
        {"label of a non-option", ffgl::kGetElementLabel, p(&notOption), nullptr},
        {"label without a record", ffgl::kGetElementLabel, p(nullptr), nullptr},
        {"label with a bogus instance", ffgl::kGetElementLabel, p(&notOption), bogus},
    };
    for (const Case& c : nullPointers)
        EXPECT_EQ(module.Call(c.code, c.input, c.instance).PointerValue, nullptr) << c.what;

    // Instantiating and asking for a display text have a third form of failure, the special
    // pointer from FailPointer. A host that only tests these two answers for null would take the
    // failure for a result.
    EXPECT_EQ(Call(ffgl::kInstantiateGL, static_cast<const void*>(nullptr)).PointerValue, FailPointer());
    EXPECT_EQ(Call(ffgl::kGetParameterDisplay, 21u, live).PointerValue, FailPointer());
    EXPECT_EQ(Call(ffgl::kGetParameterDisplay, 0u, nullptr).PointerValue, FailPointer());
    // After the refused calls the same instance must still answer normally. Index 0 is its single
    // input; index 1 was refused in the table above.
    EXPECT_EQ(Call(ffgl::kGetInputStatus, 0u, live).UIntValue, ffgl::kInputInUse);
    EXPECT_TRUE(TakeGLErrors().empty());
}

// A host handed the float 1/60 itself (0x3C888889) to set time where the pointer to a double belongs. A record
// pointer off its record's alignment (8 for a record holding a double or a pointer, 4 for one of 32-bit fields)
// is no record: every call that takes one answers its failure and neither reads nor writes through it. The same
// record at an aligned place (offset 4 is one for the 4-byte records) is carried out as ever.
TEST_F(ModuleTest, RecordPointersOffTheirAlignmentAreRefused) {
    // The process record has to succeed when it is aligned, so the test needs a real input texture
    // and a complete framebuffer to draw into. Otherwise a refusal for bad alignment could not be
    // told from a frame that fails anyway.
    HostCanvas canvas;
    ASSERT_TRUE(canvas.CreateOutput(48, 27));
    ASSERT_TRUE(UploadGreyInput(canvas, false));
    GLuint hostFbo = 0, colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 48, 27, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &hostFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glViewport(0, 0, 48, 27);
    HostInstance instance(module);
    std::string error;
    ASSERT_TRUE(instance.Create(48, 27, &error)) << error;
    void* live = instance.Handle();

    using Mixed = ffgl::FFMixed;
    const uint64_t fail = FF_FAIL;
    const uint64_t failPointer = reinterpret_cast<uintptr_t>(FailPointer());
    // The whole pointer-sized answer is compared, not just the low 32 bits. A status therefore
    // also has to leave the upper half clear, and statuses, floats and pointers can share one
    // failure column in the table.
    auto bits = [](Mixed m) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m.PointerValue)); };
    auto succeeded = [bits](Mixed m, const void*) { return bits(m) == FF_SUCCESS; };

    ffgl::SetParameter setParameter{3, {}};
    // A parameter value travels as the bit pattern of a float in the integer member. Assigning
    // 1.5f to UIntValue directly would convert it to the integer 1, whose bits are a tiny denormal
    // float.
    setParameter.value.UIntValue = ffgl::FloatBits(1.5f);
    ffgl::Texture* inputs[1] = {&canvas.InputRecord()};
    const ffgl::ProcessOpenGL process{1, inputs, hostFbo};
    const ffgl::Viewport viewport{0, 0, 48, 27};
    const double seconds = 1.0 / 60.0;
    const ffgl::ElementRef element{14, 2};   // "Material", "Fragment"
    ffgl::SetElementValue setElement{14, 2, {}};
    setElement.value.UIntValue = ffgl::FloatBits(2.0f);
    const ffgl::BeatInfo beat{120.0f, 0.5f};
    const ffgl::HostInfo hostInfo{"host", "1.0"};
    const ffgl::Range range{3, 0.0f, 0.0f};
    const ffgl::ParameterEvents events{7, nullptr};
    char name[16] = {};
    const ffgl::ParameterText text{3, {name, 9}};
    const ffgl::Thumbnail thumbnail{0, 0, nullptr};

    // One call with a valid record. The alignment column decides which offsets count as good, and
    // failure is the answer expected at the others, since it differs by call: a status, a null
    // label or the fail pointer. The record is kept as untyped bytes with a size so that it can be
    // copied to any offset.
    struct Case {
        const char* what;
        uint32_t code;
        const void* record;
        size_t size;
        size_t alignment;
        void* instance;
        uint64_t failure;
        // Whether the answer and the record as the call left it are those of the call carried out.
        std::function<bool(Mixed, const void*)> works;
    };
    const Case cases[] = {
        {"set parameter", ffgl::kSetParameter, &setParameter, sizeof(setParameter), 8, live, fail, succeeded},
        {"process", ffgl::kProcessOpenGL, &process, sizeof(process), 8, live, fail, succeeded},
        {"instantiate", ffgl::kInstantiateGL, &viewport, sizeof(viewport), 4, nullptr, failPointer,
         [&](Mixed m, const void*) {
             // A successful call really creates an instance, and with a 4-byte record that happens
             // at offset 0 and again at offset 4. Each one is given back here, or it would outlive
             // the test along with its GL objects.
             const bool made = bits(m) != failPointer && m.PointerValue != nullptr;
             if (made) {
                 EXPECT_EQ(Call(ffgl::kDeinstantiateGL, 0u, m.PointerValue).UIntValue, FF_SUCCESS);
             }
             return made;
         }},
        {"set time", ffgl::kSetTime, &seconds, sizeof(seconds), 8, live, fail, succeeded},
        {"resize", ffgl::kResize, &viewport, sizeof(viewport), 4, live, fail, succeeded},
        {"option label", ffgl::kGetElementLabel, &element, sizeof(element), 4, nullptr, 0,
         [](Mixed m, const void*) {
             return m.PointerValue && std::strcmp(static_cast<const char*>(m.PointerValue), "Fragment") == 0;
         }},
        {"option label of an instance", ffgl::kGetElementLabel, &element, sizeof(element), 4, live, 0,
         [](Mixed m, const void*) {
             return m.PointerValue && std::strcmp(static_cast<const char*>(m.PointerValue), "Fragment") == 0;
         }},
        {"option value", ffgl::kGetElementValue, &element, sizeof(element), 4, nullptr, fail,
         [bits](Mixed m, const void*) { return bits(m) == ffgl::FloatBits(2.0f); }},
        {"option value of an instance", ffgl::kGetElementValue, &element, sizeof(element), 4, live, fail,
         [bits](Mixed m, const void*) { return bits(m) == ffgl::FloatBits(2.0f); }},
        // Refused whatever it holds (options travel through set parameter); off its alignment it is not read.
        {"set option element", ffgl::kSetElementValue, &setElement, sizeof(setElement), 8, live, fail,
         [bits](Mixed m, const void*) { return bits(m) == FF_FAIL; }},
        {"beat info", ffgl::kSetBeatInfo, &beat, sizeof(beat), 4, live, fail, succeeded},
        {"host info", ffgl::kSetHostInfo, &hostInfo, sizeof(hostInfo), 8, live, fail, succeeded},
        {"range", ffgl::kGetRange, &range, sizeof(range), 4, nullptr, fail,
         [bits](Mixed m, const void* placed) {
             // The module writes its answer into the copy in storage, not into the original range
             // variable, so the result is read from there. The original asks for index 3 with 0
             // and 0 as limits; a maximum of 2.0 shows that Sat_Boost's range was filled in.
             ffgl::Range written;
             std::memcpy(&written, placed, sizeof(written));
             return bits(m) == FF_SUCCESS && written.min == 0.0f && written.max == 2.0f;
         }},
        {"thumbnail size", ffgl::kGetThumbnail, &thumbnail, sizeof(thumbnail), 8, nullptr, fail,
         [bits](Mixed m, const void* placed) {
             // The request goes in with zero sizes and a null pointer, so positive sizes
             // afterwards can only have been written by the call.
             ffgl::Thumbnail written;
             std::memcpy(&written, placed, sizeof(written));
             return bits(m) == FF_SUCCESS && written.width > 0 && written.height > 0;
         }},
        {"parameter events", ffgl::kGetParameterEvents, &events, sizeof(events), 8, live, fail,
         [bits](Mixed m, const void* placed) {
             // The record is sent with a count of 7 and a null pointer. A count of 0 afterwards
             // shows that the call wrote the record and did not merely answer success.
             ffgl::ParameterEvents written;
             std::memcpy(&written, placed, sizeof(written));
             return bits(m) == FF_SUCCESS && written.count == 0;
         }},
        // No parameter is in a group: refused whatever it holds.
        {"parameter group", ffgl::kGetParameterGroup, &text, sizeof(text), 8, nullptr, fail,
         [bits](Mixed m, const void*) { return bits(m) == FF_FAIL; }},
        {"display name", ffgl::kGetParameterDisplayName, &text, sizeof(text), 8, live, fail,
         [&](Mixed m, const void*) {
             // The text arrives in name, through the pointer inside the copied record, and not in
             // storage. The request allows 9 characters, exactly the length of "Sat Boost", so
             // there is no room for a terminator and the comparison gives the length itself.
             const bool named = bits(m) == FF_SUCCESS && std::string(name, 9) == "Sat Boost";
             std::memset(name, 0, sizeof(name));
             return named;
         }},
    };
    // Offsets into storage aligned to 16: 0 and, for the 4-byte records, 4 are aligned; 1, 2 and, for the
    // 8-byte records, 4 are not.
    alignas(16) unsigned char storage[64];
    for (const Case& c : cases) {
        for (size_t offset : {0u, 1u, 2u, 4u}) {
            // Storage is refilled for every offset, because an aligned call may have written into
            // it. The snapshot is taken after the record is placed, so the later comparison covers
            // the record and the bytes around it.
            std::memset(storage, 0xA5, sizeof(storage));
            std::memcpy(storage + offset, c.record, c.size);
            unsigned char before[sizeof(storage)];
            std::memcpy(before, storage, sizeof(storage));
            const Mixed answer = Call(c.code, static_cast<const void*>(storage + offset), c.instance);
            // Offset 4 shows the rule: 4 % 4 is 0, so a viewport there is carried out, while 4 % 8
            // is 4, so a process record there must be refused. Offsets 1 and 2 are refused for
            // both sizes.
            if (offset % c.alignment == 0) {
                EXPECT_TRUE(c.works(answer, storage + offset)) << c.what << " at offset " << offset;
            } else {
                EXPECT_EQ(bits(answer), c.failure) << c.what << " at offset " << offset;
                EXPECT_EQ(std::memcmp(storage, before, sizeof(storage)), 0)
                    << c.what << " at offset " << offset << ": written through";
            }
        }
        // The float 1/60 where a pointer belongs.
        ffgl::FFMixed floatBits;
        floatBits.PointerValue = nullptr;
        floatBits.UIntValue = ffgl::FloatBits(1.0f / 60.0f);
        // The pattern ends in 9, so read as an address it is odd and fits neither alignment. The
        // call must refuse it by that alone, since reading from such an address would most likely
        // crash.
        ASSERT_EQ(floatBits.UIntValue, 0x3C888889u);
        EXPECT_EQ(bits(module.Call(c.code, floatBits, c.instance)), c.failure) << c.what << " given 1/60 itself";
    }
    EXPECT_EQ(TakeGLErrors(), "");

    // The instance goes first, while the framebuffer it was given still exists; the host's own
    // objects are unbound and deleted after it.
    instance.Destroy();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &hostFbo);
    glDeleteTextures(1, &colour);
}

TEST_F(ModuleTest, ParameterValuesAreClampedAndNonFiniteValuesRefused) {
    HostInstance instance(module);
    std::string error;
    ASSERT_TRUE(instance.Create(64, 36, &error)) << error;
    struct Case {
        uint32_t index;
        float sent;
        bool accepted;
        float stored;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The cases depend on their order, because a refused value leaves the earlier one in place.
    // The stored 0 in the NaN and infinity rows comes from the -1 sent just before; placed after
    // the 7.0 row they would have to expect 2. A clamped value counts as accepted, so 40 sent to
    // Material returns true and stores 11.
    const Case cases[] = {
        {3, 1.5f, true, 1.5f},                                         // Sat_Boost in real units
        {3, 7.0f, true, 2.0f},                                         // above the range: clamped
        {3, -1.0f, true, 0.0f},                                        // below: clamped
        {3, std::numeric_limits<float>::quiet_NaN(), false, 0.0f},     // refused, keeps 0
        {3, inf, false, 0.0f},
        {3, -inf, false, 0.0f},
        {14, 9.0f, true, 9.0f},                                        // option element value
        {14, 40.0f, true, 11.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instance.SetParameter(c.index, c.sent), c.accepted) << c.index << " " << c.sent;
        EXPECT_EQ(instance.GetParameter(c.index), c.stored) << c.index << " " << c.sent;
    }
}

TEST_F(ModuleTest, EveryCallLeavesTheHostsGLStateAndFreesItsObjects) {
    HostCanvas canvas;
    ASSERT_TRUE(canvas.CreateOutput(48, 27));
    ASSERT_TRUE(UploadGreyInput(canvas, true));

    // Two counts are taken: this one before the host makes its objects, and another after it but
    // before the instance exists. The second is what must remain once the instance is gone, the
    // first once the host has cleaned up too.
    const GLObjectCensus baseline = GLObjectCensus::Take();
    // The host's own state: its framebuffer, an odd viewport, a clear colour of its own.
    GLuint hostFbo = 0;
    glGenFramebuffers(1, &hostFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    GLuint colour = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 48, 27, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    // An offset origin and a size smaller than the 48 x 27 target, so a module that put back a
    // full-size viewport instead of the saved one would show up in the comparison.
    glViewport(2, 3, 40, 20);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    const GLObjectCensus withHostObjects = GLObjectCensus::Take();
    // The reference for the checks below. It has to come after the last host GL call of the setup,
    // and the test itself must not change GL state until the instance is destroyed, or the
    // difference would be blamed on the module.
    const GLStateSnapshot host = GLStateSnapshot::Capture();

    // Errors are collected after each step as well as state, so a GL error is reported next to the
    // call that raised it and does not carry over into the next check.
    auto expectClean = [&](const char* after) {
        EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(host), "") << "after " << after;
        EXPECT_EQ(TakeGLErrors(), "") << "after " << after;
    };

    HostInstance instance(module);
    std::string error;
    ASSERT_TRUE(instance.Create(48, 27, &error)) << error;
    expectClean("instantiate");
    // A wide viewport record keeps the analysis field small (480 x 16) and the many frames below cheap.
    ASSERT_TRUE(instance.Resize(480, 16));
    ffgl::Texture* inputs[1] = {&canvas.InputRecord()};
    // The settings add up: nothing is switched back, so the last frames run with the whole list in
    // force. The empty name stands for no change and gives the frames at the defaults.
    const struct {
        const char* name;
        float value;
    } settings[] = {{"", 0}, {"Studio_3D", 1}, {"Scope", 1}, {"Motion_Mode", 1}, {"Render_Scale", 3},
                    {"Material", 9}, {"Debris", 1}, {"Volume_3D", 1}};
    PluginDescription d;
    ASSERT_TRUE(module.Describe(&d, nullptr, &error));
    double t = 0.0;
    for (const auto& setting : settings) {
        if (setting.name[0]) {
            ASSERT_TRUE(instance.SetParameter(static_cast<uint32_t>(d.Find(setting.name)), setting.value));
            expectClean(setting.name);
        }
        for (int frame = 0; frame < 2; ++frame) {
            // Time runs on across the settings and never starts again. Eight settings of two
            // frames make 16 steps, ending near 0.267 seconds, so fmod leaves the value as it is
            // here and only keeps the beat phase below 1 if more frames are added.
            instance.SetTime(t += 1.0 / 60.0);
            instance.SetBeatInfo(120.0f, static_cast<float>(std::fmod(t, 1.0)));
            ASSERT_EQ(instance.Process(inputs, 1, hostFbo), FF_SUCCESS) << setting.name;
            expectClean(setting.name[0] ? setting.name : "a default frame");
        }
    }
    // The size goes from wide to tall, 480 x 16 to 30 x 90, and a frame follows, so whatever is
    // rebuilt for the new size is also covered by the state check and the final count.
    ASSERT_TRUE(instance.Resize(30, 90));
    ASSERT_EQ(instance.Process(inputs, 1, hostFbo), FF_SUCCESS);
    expectClean("a resize");
    // The list is valid but the count is 0. The failing path has to leave the host's state alone
    // just as a drawn frame does.
    ASSERT_EQ(instance.Process(inputs, 0, hostFbo), FF_FAIL);
    expectClean("a frame without input");

    // Destroyed explicitly and not left to the end of the scope, because the count below must be
    // taken after the instance's objects are gone and while the host's still exist.
    instance.Destroy();
    expectClean("deinstantiate");
    EXPECT_EQ(GLObjectCensus::Take().ToString(), withHostObjects.ToString());

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &hostFbo);
    glDeleteTextures(1, &colour);
    EXPECT_EQ(GLObjectCensus::Take().ToString(), baseline.ToString());
}

}  // namespace
