// Presets written by fxhost preview: render --preset must read back exactly the settings that were saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/plugin/json_preset.h"

namespace {

// The two vectors are compared as text, so the round trip must keep spelling and order, not just
// values: 1.50 coming back as 1.5 would fail.
TEST(PresetWriter, ReadsBackTheSameSettingsInOrder) {
    // Shortest float texts, whole numbers, labels with spaces, signs and quotes, a label that looks like a
    // number in another spelling, and a ramp.
    const std::vector<std::string> settings = {
        "Hue=0.15",         "Range=1e-05",        "Sat_Boost=2",          "Bias=-0.25",
        "Material=Leaf Paper", "Render_Scale=75%", "Mask_Source=Alpha (OrvAlpha)", "Odd=say \"hi\" \\ there",
        "Steps=1.50",       "Mix=0..1",
    };
    const std::string text = FormatPreset(settings);
    std::vector<std::string> read;
    std::string error;
    ASSERT_TRUE(ParsePreset(text, "saved.json", &read, &error)) << error << "\n" << text;
    EXPECT_EQ(read, settings) << text;
    // Values in a parameter's units are JSON numbers; labels and ramps strings.
    EXPECT_NE(text.find("\"Hue\": 0.15"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Sat_Boost\": 2"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Material\": \"Leaf Paper\""), std::string::npos) << text;
    // This value looks numeric but goes out quoted, since its spelling is not the shortest one;
    // Sat_Boost=2 above goes out bare.
    EXPECT_NE(text.find("\"Steps\": \"1.50\""), std::string::npos) << text;
}

TEST(PresetWriter, ReplacesAFileWholeAndReportsAnUnwritablePlace) {
    const std::string path = ::testing::TempDir() + "preset_writer_test.json";
    std::string error;
    ASSERT_TRUE(WritePreset(path, {"Hue=0.1", "Mix=1"}, &error)) << error;
    // The second save holds fewer settings than the first, so a Mix left over from merging or from
    // a longer old file would show in the read.
    ASSERT_TRUE(WritePreset(path, {"Hue=0.2"}, &error)) << error;
    std::vector<std::string> read;
    ASSERT_TRUE(ReadPreset(path, &read, &error)) << error;
    EXPECT_EQ(read, (std::vector<std::string>{"Hue=0.2"}));
    // Opening must fail: after a successful save no sibling with the .part suffix may remain.
    EXPECT_EQ(std::fopen((path + ".part").c_str(), "rb"), nullptr);
    std::remove(path.c_str());

    EXPECT_FALSE(WritePreset(::testing::TempDir() + "no-such-dir/p.json", {"Hue=0.1"}, &error));
    // rfind with position 0 matches only at the start, so this is a prefix check; the rest of the
    // message is left open.
    EXPECT_EQ(error.rfind("cannot write preset ", 0), 0u) << error;
}

// Lines and columns count from 1. In the first case the brace is column 1, the key with its quotes
// 2 to 6, the colon 7 and the space 8, so the bracket is column 9.
TEST(PresetReader, FaultsInsideValuesAndStringsNameTheirPlace) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"Hue\": [0.1]}", "line 1 column 9: the value of \"Hue\" must be a number or a string"},
        {"{\"Hue\": 0.1,\n \"Mix\": null}", "line 2 column 9: the value of \"Mix\" must be a number or a string"},
        {"{\"H\nue\": 1}", "line 1 column 4: a control character inside a string"},
        {"{\"Hue\": 0.1}{}", "line 1 column 13: unexpected text after the object"},
        {"{\"Hue\": 0.1 \"Mix\": 1}", "line 1 column 13: expected ',' or '}'"},
        {"", "line 1 column 1: a preset is a JSON object"},
        {"  \"Hue\"", "line 1 column 3: a preset is a JSON object"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> settings;
        std::string error;
        EXPECT_FALSE(ParsePreset(c.text, "p.json", &settings, &error)) << c.text;
        // Only a substring is required, so the message may carry other text, such as the file
        // name, around the place and reason.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

}  // namespace
