// fxbench's profiles against the built module: every parameter a profile sets exists under that name and takes
// the value it is given, so that a parameter renamed or an option list changed fails here and not minutes into a
// benchmark run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bench/profiles/profiles.h"
#include "host/plugin/plugin_module.h"

namespace {

TEST(BenchProfiles, EveryParameterAProfileSetsIsTheModulesAndInRange) {
    PluginModule module;
    PluginDescription description;
    std::string error;
    ASSERT_TRUE(module.Load(FX_MODULE_PATH, &error)) << error;
    ASSERT_TRUE(module.Describe(&description, nullptr, &error)) << error;
    for (const Profile& profile : Profiles()) {
        SCOPED_TRACE(profile.name);
        for (const auto& [name, value] : profile.params) {
            SCOPED_TRACE(name);
            const int index = description.Find(name);
            ASSERT_GE(index, 0);
            const ParameterDescription& p = description.parameters[static_cast<size_t>(index)];
            EXPECT_EQ(p.name, name);   // the saved name itself, not a near match
            if (p.type == ffgl::kParamOption) {
                const std::vector<float>& values = p.optionValues;
                EXPECT_NE(std::find(values.begin(), values.end(), value), values.end()) << value;
            } else {
                EXPECT_GE(value, p.minValue);
                EXPECT_LE(value, p.maxValue);
            }
        }
    }
}

TEST(BenchProfiles, NamesAreFoundAndSelectedInTheTablesOrder) {
    ASSERT_NE(FindProfile("keep"), nullptr);
    EXPECT_EQ(FindProfile("copy"), nullptr);   // the copy is the yardstick, not a profile
    const std::vector<const Profile*> picked = SelectProfiles({"keep", "default"});
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_STREQ(picked[0]->name, "default");
    EXPECT_STREQ(picked[1]->name, "keep");
    EXPECT_EQ(SelectProfiles({}).size(), Profiles().size());
}

}  // namespace
