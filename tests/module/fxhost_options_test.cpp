// The parts of fxhost that turn command-line text into what a render does: ramps, sweeps, moments and the other
// sheet options, presets, sequence names, what an output may replace and how it takes its name, and the label font. The renders themselves are tested end to end in tests/scripts/fxhost_video.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/media/bitmap_font.h"
#include "host/media/video_io.h"
#include "host/plugin/colour_names.h"
#include "host/plugin/json_preset.h"
#include "host/plugin/plugin_module.h"
#include "host/plugin/settings.h"
#include "host/render/exit_status.h"
#include "host/render/output_guard.h"
#include "host/render/render_options.h"
#include "host/system/files.h"

namespace {

// Three parameters shaped like the plugin's: a ranged one, a ranged one with a wider range, and an option list.
PluginDescription SmallPlugin() {
    PluginDescription plugin;
    ParameterDescription hue;
    hue.index = 0;
    hue.name = "Hue";
    hue.type = ffgl::kParamStandard;
    hue.minValue = 0.0f;
    hue.maxValue = 1.0f;
    ParameterDescription boost = hue;
    boost.index = 1;
    boost.name = "Sat_Boost";
    boost.maxValue = 2.0f;
    ParameterDescription material;
    material.index = 2;
    material.name = "Material";
    material.type = ffgl::kParamOption;
    material.maxValue = 3.0f;
    material.options = {"None", "Auto", "Fragment", "Sparks"};
    material.optionValues = {0.0f, 1.0f, 2.0f, 3.0f};
    plugin.parameters = {hue, boost, material};
    return plugin;
}

// Names as a user types them: the saved name or the display name, any case, spaces or underscores; labels alike.
TEST(FxhostNames, SavedOrDisplayNameAndLabelsInAnyCase) {
    PluginDescription plugin = SmallPlugin();
    plugin.parameters[1].displayName = "Sat Boost";
    plugin.parameters[2].displayName = "Debris Material";
    plugin.parameters[2].options[2] = "Leaf Paper";
    const struct {
        const char* text;
        uint32_t index;
        float value;
    } accepted[] = {
        {"Sat_Boost=1.5", 1, 1.5f},       {"Sat Boost=1.5", 1, 1.5f},    {"sat boost=1.5", 1, 1.5f},
        {"SAT_BOOST=1.5", 1, 1.5f},       {"sat_Boost=1.5", 1, 1.5f},    {"debris material=Sparks", 2, 3.0f},
        {"Debris_Material=sparks", 2, 3.0f}, {"Material=leaf_paper", 2, 2.0f}, {"material=LEAF PAPER", 2, 2.0f},
    };
    for (const auto& c : accepted) {
        ParameterSetting setting;
        std::string error;
        ASSERT_TRUE(ParseSetting(plugin, c.text, &setting, &error)) << c.text << ": " << error;
        EXPECT_EQ(setting.index, c.index) << c.text;
        EXPECT_FLOAT_EQ(setting.from, c.value) << c.text;
    }
    // A typo gets the nearest name and the list; a name far from every one gets the list alone.
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"Sat Bost=1", "unknown parameter \"Sat Bost\": did you mean \"Sat_Boost\"? (parameters: Hue, Sat_Boost, "
                       "Material)"},
        {"hew=0.5", "unknown parameter \"hew\": did you mean \"Hue\"?"},
        {"Colour=1", "unknown parameter \"Colour\" (parameters: Hue, Sat_Boost, Material)"},
        {"Material=leafpaper", "unknown label \"leafpaper\" for Material: did you mean \"Leaf Paper\"? (labels: "
                               "\"None\" \"Auto\" \"Leaf Paper\" \"Sparks\")"},
        {"Material=Plasma", "unknown label \"Plasma\" for Material (labels:"},
    };
    for (const auto& c : refused) {
        ParameterSetting setting;
        std::string error;
        EXPECT_FALSE(ParseSetting(plugin, c.text, &setting, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(FxhostRamp, ReachesItsEndOnTheLastFrame) {
    ParameterSetting ramp;
    ASSERT_TRUE(ParseSetting(SmallPlugin(), "Sat_Boost=0.5..2", &ramp, nullptr));
    const int64_t frames = 7;
    EXPECT_FLOAT_EQ(SettingValueAt(ramp, ClipPosition(0, frames)), 0.5f);
    EXPECT_FLOAT_EQ(SettingValueAt(ramp, ClipPosition(3, frames)), 1.25f);
    EXPECT_FLOAT_EQ(SettingValueAt(ramp, ClipPosition(frames - 1, frames)), 2.0f);
    // A single frame is the last frame.
    EXPECT_FLOAT_EQ(SettingValueAt(ramp, ClipPosition(0, 1)), 2.0f);
}

TEST(FxhostRamp, OptionRampStepsThroughWholeOptions) {
    ParameterSetting ramp;
    ASSERT_TRUE(ParseSetting(SmallPlugin(), "Material=None..Sparks", &ramp, nullptr));
    std::vector<float> values;
    for (int64_t i = 0; i < 5; ++i)
        values.push_back(SettingValueAt(ramp, ClipPosition(i, 5)));
    EXPECT_EQ(values, (std::vector<float>{0.0f, 1.0f, 2.0f, 2.0f, 3.0f}));
}

TEST(FxhostSweep, StepsAndLabels) {
    Sweep sweep;
    std::string error;
    ASSERT_TRUE(ParseSweep(SmallPlugin(), "Hue=0..0.75:4", &sweep, &error)) << error;
    EXPECT_EQ(sweep.index, 0u);
    EXPECT_EQ(sweep.values, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(sweep.labels, (std::vector<std::string>{"Hue=0", "Hue=0.25", "Hue=0.5", "Hue=0.75"}));

    ASSERT_TRUE(ParseSweep(SmallPlugin(), "Material=*", &sweep, &error)) << error;
    EXPECT_EQ(sweep.values, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(sweep.labels.back(), "Material=Sparks");

    ASSERT_TRUE(ParseSweep(SmallPlugin(), "Material=Auto..Sparks:3", &sweep, &error)) << error;
    EXPECT_EQ(sweep.labels, (std::vector<std::string>{"Material=Auto", "Material=Fragment", "Material=Sparks"}));
}

TEST(FxhostSweep, RefusesWhatCannotBeSwept) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Hue=*", "Hue has no option labels"},
        {"Hue=0..1:1", "N from 2 to 256"},
        {"Hue=0..1", "N from 2 to 256"},
        {"Hue=0..1:x", "N from 2 to 256"},
        {"Hue=0..1.5:3", "outside the range of Hue"},
        {"Colour=0..1:3", "unknown parameter \"Colour\""},
        {"Material=None..Plasma:3", "unknown label \"Plasma\""},
    };
    for (const auto& c : cases) {
        Sweep sweep;
        std::string error;
        EXPECT_FALSE(ParseSweep(SmallPlugin(), c.text, &sweep, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

// A colour for the hue: CSS names and hexadecimal, read as the effect's rgb2hsv reads the 8-bit colour (hue in
// turns, red 0, green 1/3, blue 2/3). The hues below are worked out by hand from each colour's RGB.
TEST(FxhostColour, NamesAndHexGiveTheEffectsHue) {
    const struct {
        const char* text;
        float hue;
    } cases[] = {
        {"Hue=red", 0.0f},
        {"Hue=#f00", 0.0f},
        {"Hue=orange", (165.0f / 255.0f) / 6.0f},             // #ffa500
        {"Hue=Dark Orange", (140.0f / 255.0f) / 6.0f},        // #ff8c00, named as a user may write it
        {"Hue=dark_orange", (140.0f / 255.0f) / 6.0f},
        {"Hue=LIME", 1.0f / 3.0f},
        {"Hue=#0000FF", 2.0f / 3.0f},
        {"Hue=#0080ff", (4.0f - 128.0f / 255.0f) / 6.0f},
        {"Hue=fuchsia", 5.0f / 6.0f},
        {"Hue=crimson", 1.0f - 0.2f / 6.0f},                 // #dc143c: red highest, blue above green
        {"Hue=rebeccapurple", 0.75f},                          // #663399
        {"Hue=#3c6", (2.0f + (0.4f - 0.2f) / 0.6f) / 6.0f},   // #33cc66
    };
    for (const auto& c : cases) {
        ParameterSetting setting;
        std::string error;
        ASSERT_TRUE(ParseSetting(SmallPlugin(), c.text, &setting, &error)) << c.text << ": " << error;
        EXPECT_NEAR(setting.from, c.hue, 1e-5f) << c.text;
        EXPECT_EQ(setting.to, setting.from) << c.text;
        EXPECT_EQ(setting.note.rfind(std::string(c.text) + " -> ", 0), 0u) << c.text << " noted " << setting.note;
    }
    // Numbers stay numbers and carry no note; a ramp and a sweep take colours at either end.
    ParameterSetting setting;
    ASSERT_TRUE(ParseSetting(SmallPlugin(), "Hue=0.25", &setting, nullptr));
    EXPECT_TRUE(setting.note.empty());
    ASSERT_TRUE(ParseSetting(SmallPlugin(), "Hue=red..blue", &setting, nullptr));
    EXPECT_FLOAT_EQ(setting.from, 0.0f);
    EXPECT_NEAR(setting.to, 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(setting.note, "Hue=red..blue -> 0.0000..0.6667 (the colour's hue, as the effect measures it)");
    Sweep sweep;
    std::string error;
    ASSERT_TRUE(ParseSweep(SmallPlugin(), "Hue=red..lime:3", &sweep, &error)) << error;
    EXPECT_NEAR(sweep.values[1], 1.0f / 6.0f, 1e-6f);
}

TEST(FxhostColour, RefusesGreysTyposAndOtherParameters) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Hue=white", "white is a grey (saturation 0.00): it has no hue to keep"},
        {"Hue=grey", "grey is a grey"},
        {"Hue=#808080", "#808080 is a grey"},
        {"Hue=black", "black is a grey"},
        {"Hue=snow", "snow is almost grey (saturation 0.02)"},  // #fffafa: a hue, but paler than the effect keeps
        {"Hue=#12345", "\"#12345\" is not a colour: #RRGGBB or #RGB"},
        {"Hue=#ggg", "\"#ggg\" is not a colour"},
        {"Hue=orang", "\"orang\" is neither a number nor a colour for Hue: did you mean orange?"},
        {"Hue=red..white", "white is a grey"},
        {"Sat_Boost=orange", "\"orange\" is not a number for Sat_Boost"},
        {"Material=orange", "unknown label \"orange\" for Material"},
    };
    for (const auto& c : cases) {
        ParameterSetting setting;
        std::string error;
        EXPECT_FALSE(ParseSetting(SmallPlugin(), c.text, &setting, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
    // Only a hue over 0..1 takes a colour: a "Hue" of another range is a plain number.
    PluginDescription other = SmallPlugin();
    other.parameters[0].maxValue = 360.0f;
    ParameterSetting setting;
    EXPECT_FALSE(ParseSetting(other, "Hue=orange", &setting, nullptr));
    EXPECT_FALSE(TakesColour(other.parameters[0]));
    EXPECT_TRUE(TakesColour(SmallPlugin().parameters[0]));
}

// The table against CSS's values here and there, both spellings of grey among them; "transparent" is no colour.
TEST(FxhostColour, TableSpotChecks) {
    uint32_t rgb = 0;
    const struct {
        const char* name;
        uint32_t rgb;
    } known[] = {{"aliceblue", 0xf0f8ff}, {"orange", 0xffa500}, {"tomato", 0xff6347}, {"yellowgreen", 0x9acd32},
                 {"darkslategrey", 0x2f4f4f}, {"darkslategray", 0x2f4f4f}, {"rebeccapurple", 0x663399},
                 {"navy", 0x000080}, {"green", 0x008000}, {"maroon", 0x800000}};
    for (const auto& c : known) {
        ASSERT_TRUE(FindNamedColour(c.name, &rgb)) << c.name;
        EXPECT_EQ(rgb, c.rgb) << c.name;
    }
    EXPECT_FALSE(FindNamedColour("transparent", &rgb));
    EXPECT_FALSE(FindNamedColour("", &rgb));
    EXPECT_FLOAT_EQ(HueOfRGB(0x008000).hue, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(HueOfRGB(0x808080).saturation, 0.0f);
}

TEST(FxhostTimes, ListsAndSteps) {
    const struct {
        const char* text;
        std::vector<double> times;
    } cases[] = {
        {"0.5,1,1.5", {0.5, 1.0, 1.5}},
        {"3", {3.0}},
        {"0,0.04", {0.0, 0.04}},
        {"0..2:5", {0.0, 0.5, 1.0, 1.5, 2.0}},
        {"1.25..1.5:2", {1.25, 1.5}},
    };
    for (const auto& c : cases) {
        std::vector<double> times;
        std::string error;
        ASSERT_TRUE(ParseTimes(c.text, &times, &error)) << c.text << ": " << error;
        ASSERT_EQ(times.size(), c.times.size()) << c.text;
        for (size_t k = 0; k < times.size(); ++k)
            EXPECT_DOUBLE_EQ(times[k], c.times[k]) << c.text << " moment " << k;
    }
}

TEST(FxhostTimes, RefusesWhatDoesNotRiseFromZero) {
    const char* const cases[] = {"",       "1,1",    "2,1",     "-1",     "1,,2",      "1,",     "0..1:1",
                                 "1..0:3", "0..1",   "0..1:x",  "a",      "nan",       "inf",    "0..1..2:3",
                                 "1..1:2", "0..1:0", "0..1:257", "1, 2"};
    for (const char* text : cases) {
        std::vector<double> times = {7.0};
        std::string error;
        EXPECT_FALSE(ParseTimes(text, &times, &error)) << text;
        EXPECT_NE(error.find("--times"), std::string::npos) << text << " gave: " << error;
        EXPECT_EQ(times, std::vector<double>{7.0}) << text;
    }
}

// The sheet's options as fxhost reads them after "fxhost sheet MODULE": what each one gives, and what is refused.
TEST(FxhostSheetRequest, MomentsBackdropAndWhatCannotGoTogether) {
    const struct {
        std::vector<const char*> args;
        const char* error;   // nullptr: accepted
        long backdrop;
        size_t moments;
    } cases[] = {
        {{"--times", "0.5,1"}, nullptr, -1, 2},
        {{"--sweep", "Hue=0..1:3", "--times", "1"}, nullptr, -1, 1},
        {{"--sweep", "Hue=0..1:3", "--backdrop", "1a2B3c"}, nullptr, 0x1a2b3c, 0},
        {{"--sweep", "Hue=0..1:3", "--backdrop", "0000ff", "--backdrop", "checker"}, nullptr, -1, 0},
        {{}, "sheet needs --sweep", -1, 0},
        {{"--times", "1", "--frames", "3"}, "--frames warms up a held frame", -1, 0},
        {{"--times", "2,1"}, "--times wants", -1, 0},
        {{"--times", "1", "--backdrop", "12345"}, "--backdrop wants", -1, 0},
        {{"--times", "1", "--backdrop", "0x1234"}, "--backdrop wants", -1, 0},
        {{"--times", "1", "--backdrop", "black"}, "--backdrop wants", -1, 0},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"fxhost", "sheet", "module.so", "--input", "in.png", "--output", "out.png"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RenderRequest request;
        std::string error;
        const bool ok = ParseRenderRequest(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), 3, true,
                                           &request, &error);
        const std::string what = argv.size() > 7 ? std::string(argv[7]) + " ..." : "no sweep";
        if (c.error) {
            EXPECT_FALSE(ok) << what;
            EXPECT_NE(error.find(c.error), std::string::npos) << what << " gave: " << error;
            continue;
        }
        ASSERT_TRUE(ok) << what << ": " << error;
        EXPECT_EQ(request.backdrop, c.backdrop) << what;
        EXPECT_EQ(request.times.size(), c.moments) << what;
    }
    // A render has no moments to show.
    std::vector<const char*> argv = {"fxhost", "render", "module.so", "--input", "in.png", "--output", "out.png",
                                     "--times", "1"};
    RenderRequest request;
    std::string error;
    EXPECT_FALSE(ParseRenderRequest(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), 3, false,
                                    &request, &error));
    EXPECT_NE(error.find("unknown option --times"), std::string::npos) << error;
}

// The words after "fxhost render": the module anywhere, values after a space or an equals sign, and the requests
// that cannot be carried out refused with the rule they break.
TEST(FxhostRenderRequest, WordsInAnyOrderAndTheirRules) {
    const struct {
        std::vector<const char*> words;
        const char* error;   // nullptr: accepted
    } cases[] = {
        {{"m.so", "--input", "a.png", "--output", "b.png"}, nullptr},
        {{"--input", "a.png", "--output", "b.png", "m.so"}, nullptr},
        {{"--input=a.png", "m.so", "--output=b.png", "--fps=30", "-y"}, nullptr},
        {{"m.so", "--input", "a.png", "--output", "b.png", "--bogus"}, "unknown option --bogus"},
        {{"m.so", "--input", "a.png", "--output", "b.png", "--fps"}, "--fps needs a value"},
        {{"m.so", "--input", "a.png", "--output", "b.png", "--quiet=1"}, "--quiet takes no value"},
        {{"m.so", "n.so", "--input", "a.png", "--output", "b.png"}, "unexpected argument n.so"},
        {{"m.so", "--input", "a.png", "--output", "b.png", "-y", "-n"}, "give one of them"},
        {{"m.so", "--input", "a.png", "--output", "b.png", "--fps", "30", "--retime", "24"}, "give one of them"},
        {{"m.so", "--input", "a.png", "--output", "b.mp4", "--codec", "h264", "--encoder", "libx265"},
         "give one of them"},
        {{"m.so", "--input", "a.png", "--output", "b.png", "--size", "16385x16"}, "at most 16384 pixels a side"},
        {{"m.so", "--input", "a.png", "--output", "b.png", "--bpm", "1001"}, "at most 1000 beats a minute"},
        {{"m.so", "--input", "a.png", "--output", "b.png", "--depth", "12"}, "--depth wants 8 or 16 bits per channel"},
        {{"m.so", "--input", "a.png", "--output", "b.png", "--depth"}, "--depth needs a value: --depth 8|16"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"fxhost", "render"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        RenderRequest request;
        std::string error;
        const bool ok = ParseRenderRequest(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), 2, false,
                                           &request, &error);
        std::string what;
        for (const char* word : c.words)
            what += std::string(word) + " ";
        if (c.error) {
            EXPECT_FALSE(ok) << what;
            EXPECT_NE(error.find(c.error), std::string::npos) << what << "gave: " << error;
            continue;
        }
        ASSERT_TRUE(ok) << what << ": " << error;
        EXPECT_EQ(request.modulePath, "m.so") << what;
        EXPECT_EQ(request.input, "a.png") << what;
        EXPECT_EQ(request.output, "b.png") << what;
    }
    // --depth takes its value either way, for render and sheet alike; 8 when not given.
    for (const bool sheet : {false, true}) {
        for (const char* depth : {"--depth=16", "--depth 16", ""}) {
            std::vector<const char*> argv = {"fxhost", sheet ? "sheet" : "render", "m.so", "--input", "a.png",
                                             "--output", "b.png", "--sweep", "Hue=*"};
            if (!sheet)
                argv.resize(7);
            if (std::string(depth) == "--depth 16")
                argv.insert(argv.end(), {"--depth", "16"});
            else if (*depth)
                argv.push_back(depth);
            RenderRequest request;
            std::string error;
            ASSERT_TRUE(ParseRenderRequest(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), 2, sheet,
                                           &request, &error))
                << depth << ": " << error;
            EXPECT_EQ(request.depth, *depth ? 16 : 8) << (sheet ? "sheet " : "render ") << depth;
        }
    }
    // -h anywhere asks for the usage, whatever else the words say.
    std::vector<const char*> argv = {"fxhost", "render", "--bogus", "-h", "--fps"};
    RenderRequest request;
    std::string error;
    EXPECT_TRUE(ParseRenderRequest(static_cast<int>(argv.size()), const_cast<char**>(argv.data()), 2, false, &request,
                                   &error));
    EXPECT_TRUE(request.help);
}

TEST(FxhostPreset, EntriesInFileOrderAsSettings) {
    std::vector<std::string> settings;
    std::string error;
    const std::string text = "{\n  \"Hue\": 0.08,\n  \"Material\": \"Sparks\",\n  \"Sat_Boost\": \"0..2\",\n"
                             "  \"Esc\\u0061ped\": -1e-1\n}\n";
    ASSERT_TRUE(ParsePreset(text, "p.json", &settings, &error)) << error;
    EXPECT_EQ(settings, (std::vector<std::string>{"Hue=0.08", "Material=Sparks", "Sat_Boost=0..2", "Escaped=-1e-1"}));
    settings.clear();
    EXPECT_TRUE(ParsePreset(" {} ", "p.json", &settings, &error)) << error;
    EXPECT_TRUE(settings.empty());
}

TEST(FxhostPreset, FaultsNameLineAndColumn) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[1, 2]", "line 1 column 1: a preset is a JSON object"},
        {"{\"Hue\": 0.1,}", "line 1 column 13: expected a parameter name"},
        {"{\n\"Hue\" 0.1}", "line 2 column 7: expected ':'"},
        {"{\"Hue\": {\"a\": 1}}", "line 1 column 9: the value of \"Hue\" must be a number or a string"},
        {"{\"Hue\": true}", "must be a number or a string"},
        {"{\"Hue\": 0.1} x", "unexpected text after the object"},
        {"{\"Hue\": \"0.1}", "a string is not closed"},
        {"{\"Hue\": 0.1", "expected ',' or '}'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> settings;
        std::string error;
        EXPECT_FALSE(ParsePreset(c.text, "p.json", &settings, &error)) << c.text;
        EXPECT_EQ(error.rfind("preset p.json, line ", 0), 0u) << c.text << " gave: " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
        EXPECT_TRUE(settings.empty()) << c.text;
    }
}

TEST(FxhostSequence, PatternsAndFrameNames) {
    const struct {
        const char* pattern;
        bool valid;
    } patterns[] = {
        {"frame_%04d.png", true}, {"frame_%d.png", true},      {"frame_%4d.png", true},
        {"100%%_%03d.png", true}, {"frame_%%04d.png", false},  {"frame.png", false},
        {"a_%02d_%02d.png", false}, {"frame_%s.png", false},   {"frame_%", false},
    };
    for (const auto& p : patterns)
        EXPECT_EQ(IsSequencePattern(p.pattern), p.valid) << p.pattern;
    EXPECT_EQ(SequenceFrameName("out/frame_%04d.png", 7), "out/frame_0007.png");
    EXPECT_EQ(SequenceFrameName("100%%_%d.png", 12), "100%_12.png");
    EXPECT_EQ(SequenceFrameName("f%3d.png", 5), "f005.png");
    EXPECT_EQ(SequenceFrameName("f%02d.png", 123), "f123.png");
}

// The depth of a clip's frames by ffmpeg's name of their pixel format: an 8-bit render of a deeper clip is said.
// Names whose numbers are layouts (4:2:0, 24-bit RGB, NV12) must not pass for depths.
TEST(FxhostPixelFormat, BitsPerChannelFromTheName) {
    const struct {
        const char* name;
        int bits;
    } formats[] = {
        {"yuv420p", 8},      {"yuvj422p", 8},   {"rgb24", 8},      {"rgba", 8},      {"bgr0", 8},
        {"rgb565le", 8},     {"nv12", 8},       {"nv16", 8},       {"gray", 8},      {"pal8", 8},
        {"yuv420p10le", 10}, {"yuv422p10be", 10}, {"yuva444p12le", 12}, {"gbrp9le", 9}, {"gray16le", 16},
        {"p010le", 10},      {"p016le", 16},    {"p210le", 10},    {"y210le", 10},   {"x2rgb10le", 10},
        {"rgb48le", 16},     {"rgba64be", 16},  {"gbrpf32le", 16}, {"ya16le", 16},
    };
    for (const auto& f : formats)
        EXPECT_EQ(PixelFormatBits(f.name), f.bits) << f.name;
}

// A scratch folder of small files, removed with the test.
class FxhostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::TempDir() + "fxhost_files.XXXXXX";
        ASSERT_NE(mkdtemp(&name[0]), nullptr);
        folder = name;
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0); }
    std::string Make(const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        return folder + "/" + name;
    }
    std::string Text(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::string folder;
};

// Each output file is compared with every file of every input, at any frame number, and a name whose identity
// cannot be read is taken for an input.
TEST_F(FxhostFiles, OutputGuardComparesEveryInputFileAndFailsClosed) {
    for (int k = 1; k <= 12; ++k)
        Make("f" + std::to_string(k) + ".png", "frame " + std::to_string(k));
    Make("other.png", "x");
    ASSERT_EQ(link((folder + "/f2.png").c_str(), (folder + "/hard.png").c_str()), 0);
    ASSERT_EQ(symlink("loop.png", (folder + "/loop.png").c_str()), 0);
    const std::string d = folder + "/";
    const struct {
        std::string output;
        int64_t count;
        std::vector<std::string> inputs;
        Overwrite overwrite;
        bool allowed;
        int status;
        const char* message;
    } cases[] = {
        // f1%d.png's frame 1 is f11.png, the input's frame 11.
        {d + "f1%d.png", 3, {d + "f%d.png"}, Overwrite::kYes, false, kExitUsage, " is the input "},
        // Another spelling of frame 2 through a hard link.
        {d + "hard.png", 1, {d + "f%d.png"}, Overwrite::kYes, false, kExitUsage, " is the input "},
        {d + "f%d.png", 2, {d + "./f%d.png"}, Overwrite::kYes, false, kExitUsage, " is the input "},
        {d + "other.png", 1, {d + "f%d.png"}, Overwrite::kYes, true, kExitOk, ""},
        {d + "other.png", 1, {d + "f%d.png"}, Overwrite::kRefuse, false, kExitFailed, "other.png exists; -y replaces"},
        {d + "new_%d.png", 20, {d + "f%d.png"}, Overwrite::kRefuse, true, kExitOk, ""},
        // A name that cannot be looked up (a symbolic link to itself) is never written over.
        {d + "loop.png", 1, {d + "other.png"}, Overwrite::kYes, false, kExitFailed, "cannot tell whether"},
        {d + "other.png", 1, {d + "loop.png"}, Overwrite::kYes, false, kExitFailed, "cannot tell whether"},
        // Nothing to overwrite: an input that cannot be identified does not matter.
        {d + "fresh.png", 1, {d + "loop.png"}, Overwrite::kRefuse, true, kExitOk, ""},
    };
    for (const auto& c : cases) {
        bool existed = false;
        int status = kExitOk;
        std::string error;
        EXPECT_EQ(CheckOutputFree(c.output, c.count, c.inputs, c.overwrite, &existed, &status, &error), c.allowed)
            << c.output << " from " << c.inputs[0];
        if (!c.allowed) {
            EXPECT_EQ(status, c.status) << c.output;
            EXPECT_NE(error.find(c.message), std::string::npos) << c.output << ": " << error;
        }
    }
}

// A temporary never takes a name that is there; a commit without replacing keeps a file that appeared, and the
// render under the temporary name its message gives.
TEST_F(FxhostFiles, TemporariesAreNewFilesAndCommitsKeepWhatAppeared) {
    const std::string target = folder + "/out.png";
    const std::string taken = Make("out.png.tag.part", "someone's");
    std::string first, second, error;
    ASSERT_TRUE(CreateTemporaryBeside(target, &first, &error, "tag")) << error;
    ASSERT_TRUE(CreateTemporaryBeside(target, &second, &error, "tag")) << error;
    EXPECT_NE(first, taken);
    EXPECT_NE(second, first);
    EXPECT_EQ(first.rfind(target + ".", 0), 0u) << first;
    EXPECT_EQ(Text(taken), "someone's");

    std::ofstream(first, std::ios::binary) << "render";
    ASSERT_TRUE(CommitOutput(first, target, false, &error)) << error;
    EXPECT_EQ(Text(target), "render");

    std::ofstream(second, std::ios::binary) << "second render";
    bool conflict = false;
    EXPECT_FALSE(CommitOutput(second, target, false, &error, &conflict));
    EXPECT_TRUE(conflict);
    EXPECT_EQ(error, target + " appeared during the render and is kept; the render is kept as " + second);
    EXPECT_EQ(Text(target), "render");
    EXPECT_EQ(Text(second), "second render");
    ASSERT_TRUE(CommitOutput(second, target, true, &error)) << error;
    EXPECT_EQ(Text(target), "second render");
    EXPECT_EQ(MoveNoReplace(folder + "/missing", folder + "/elsewhere"), MoveResult::kFailed);
}

// Windows' loader answers 126 both for a missing module and for a missing DLL it needs, and 193 for any file it
// cannot run: the words tell them apart by the file, and by the machine its PE header names.
TEST_F(FxhostFiles, LoadFailuresSayWhatTheCodeMeans) {
    std::string x86(0x100, '\0');
    x86[0] = 'M';
    x86[1] = 'Z';
    x86[0x3c] = static_cast<char>(0x80);
    x86.replace(0x80, 6, std::string("PE\0\0\x4c\x01", 6));
    const std::string dll32 = Make("old32.dll", x86);
    const std::string text = Make("notes.dll", "not a program");
    const struct {
        std::string path;
        unsigned long code;
        const char* says;
    } cases[] = {
        {folder + "/gone.dll", 126, ": no such file (error 126)"},
        {folder, 126, ": it is a folder, not the plugin's .dll"},
        {text, 126, ": a DLL it depends on is missing (error 126)"},
        {dll32, 193, ": it is a DLL for 32-bit x86, and fxhost.exe is a 64-bit x86 program"},
        {text, 193, ": it is not a Windows DLL (error 193)"},
        {text, 127, ": a DLL it depends on is of another version"},
        {text, 4242, ": Windows' loader failed (error 4242)"},
    };
    for (const auto& c : cases) {
        const std::string said = LoadFailureText(c.path, c.code);
        EXPECT_EQ(said.rfind("cannot load " + c.path + ": ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// An output is a file in a folder that exists; a folder, a name ending in a separator, a missing folder and a
// file in the folder's place are each said in those words, with the status of a request or of a failure.
TEST_F(FxhostFiles, OutputPlacesThatCannotBeAFile) {
    Make("here.png", "x");
    const struct {
        std::string output;
        int status;   // kExitOk: accepted
        std::string says;
    } cases[] = {
        {folder + "/new.png", kExitOk, ""},
        {"new.png", kExitOk, ""},
        {folder, kExitUsage, " is a folder: give a file name in it, such as "},
        {folder + "/sub/", kExitUsage, "sub/ is a folder"},
        {folder + "/sub/new.png", kExitFailed, "sub/new.png: the folder " + folder + "/sub does not exist"},
        {folder + "/here.png/new.png", kExitFailed, "here.png is a file, not a folder"},
    };
    for (const auto& c : cases) {
        std::string error;
        int status = kExitOk;
        EXPECT_EQ(CheckOutputPlace(c.output, &status, &error), c.status == kExitOk) << c.output;
        EXPECT_EQ(status, c.status) << c.output;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.output << ": " << error;
    }
}

TEST(FxhostFont, DrawsGlyphRowsAtScaleAndClips) {
    Image image;
    image.width = 14;
    image.height = 18;
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    const uint8_t ink[4] = {255, 255, 255, 255};
    DrawText(&image, 1, 1, "T", 2, ink);
    // "T": a full top bar, then the middle column down to the baseline, nothing in the descender row.
    auto lit = [&](int x, int y) { return image.Pixel(x, y)[3] != 0; };
    for (int x = 1; x < 11; ++x)
        EXPECT_TRUE(lit(x, 1) && lit(x, 2)) << x;
    for (int y = 3; y < 15; ++y) {
        EXPECT_TRUE(lit(5, y) && lit(6, y)) << y;
        EXPECT_FALSE(lit(3, y) || lit(8, y)) << y;
    }
    EXPECT_FALSE(lit(5, 15) || lit(5, 16));
    EXPECT_FALSE(lit(0, 0) || lit(11, 1));

    // Partly outside the picture: clipped, never written out of bounds (the sanitizer builds would catch it).
    DrawText(&image, -7, 12, "Wg", 3, ink);
    EXPECT_EQ(TextWidth("Wg", 3), (2 * kGlyphAdvance - 1) * 3);
    EXPECT_EQ(TextWidth("", 3), 0);
}

// Names with accents reach a sheet's title as their letters, never as one '?' for each byte of UTF-8: an accented
// letter is as wide as its plain one and drawn as it, an unknown character is one '?', a stray byte another.
TEST(FxhostFont, SpellsAccentedNamesInItsLetters) {
    const struct {
        const char* utf8;
        const char* spelt;
    } names[] = {
        {"Caf\xc3\xa9 cr\xc3\xa8me", "Cafe creme"}, {"Stra\xc3\x9f" "e", "Strasse"},
        {"\xc3\x86gir \xc3\x98st", "AEgir Ost"}, {"\xc5\x81\xc3\xb3" "d\xc5\xba", "Lodz"},
        {"\xc5\x92uvre \xc4\xb3s", "OEuvre ijs"},  {"A\xe2\x80\x93" "B \xe2\x80\x9cq\xe2\x80\x9d", "A-B \"q\""},
        {"\xe6\xbc\xa2\xe5\xad\x97", "??"},       {"ab\xe9" "cd", "ab?cd"},  // Latin-1 bytes, not UTF-8
        {"\xc3", "?"},                                  {"\xf0\x9f\x8e\xa8!", "?!"},
    };
    for (const auto& n : names)
        EXPECT_EQ(FontText(n.utf8), n.spelt) << n.utf8;

    const uint8_t ink[4] = {255, 255, 255, 255};
    auto drawn = [&](const std::string& text) {
        Image image;
        image.width = 40;
        image.height = 10;
        image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
        DrawText(&image, 1, 1, text, 1, ink);
        return image.rgba;
    };
    EXPECT_EQ(drawn("Caf\xc3\xa9"), drawn("Cafe"));
    EXPECT_EQ(TextWidth("Caf\xc3\xa9", 2), TextWidth("Cafe", 2));
    EXPECT_NE(drawn("Caf\xc3\xa9"), drawn("Caf??"));
}

}  // namespace
