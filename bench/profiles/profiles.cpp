#include "bench/profiles/profiles.h"

#include <algorithm>
#include <cstdio>

#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"

std::string SizeLabel(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

bool ParseSize(const std::string& text, Size* size) {
    return std::sscanf(text.c_str(), "%dx%d", &size->width, &size->height) == 2 && size->width > 0 &&
           size->height > 0;
}

const std::vector<Profile>& Profiles() {
    static const std::vector<Profile> profiles = {
        {"default", Input::Opaque, {}},
        {"keyed",
         Input::Corner,
         {{"Scope", 1}, {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1}, {"Studio_3D", 1}}},
        {"subject",
         Input::Subject,
         {{"Scope", 1}, {"Edge_Smooth", 0.8f}, {"Motion_Mode", 1}, {"Volume_3D", 1}, {"Studio_3D", 1}}},
        {"debris",
         Input::Corner,
         {{"Scope", 1},
          {"Edge_Smooth", 0.8f},
          {"Motion_Mode", 1},
          {"Volume_3D", 1},
          {"Studio_3D", 1},
          {"Material", 9},
          {"Debris", 1}}},
        {"half", Input::Opaque, {{"Render_Scale", 3}}},
        // The colour keep alone, the job every peer of the effect does: no inertia, no scope, no motion, no
        // look, no debris, no edge smoothing, every pixel drawn at full scale. Each facility is named even where
        // its default is already off, so that a default changed later cannot switch one on here.
        {"keep",
         Input::Opaque,
         {{"Inertia", 0},
          {"Scope", 0},
          {"Motion_Mode", 0},
          {"Volume_3D", 0},
          {"Studio_3D", 0},
          {"Material", 0},
          {"Debris", 0},
          {"Edge_Smooth", 0},
          {"Render_Scale", 1}}},
    };
    return profiles;
}

const Profile* FindProfile(const std::string& name) {
    for (const Profile& p : Profiles())
        if (name == p.name)
            return &p;
    return nullptr;
}

std::vector<const Profile*> SelectProfiles(const std::vector<std::string>& names) {
    std::vector<const Profile*> profiles;
    for (const Profile& p : Profiles())
        if (names.empty() || std::find(names.begin(), names.end(), p.name) != names.end())
            profiles.push_back(&p);
    return profiles;
}

bool SetProfile(const HostInstance& instance, const PluginDescription& description, const Profile& profile) {
    for (const auto& [name, value] : profile.params) {
        const int index = description.Find(name);
        if (index < 0 || !instance.SetParameter(static_cast<uint32_t>(index), value)) {
            std::fprintf(stderr, "fxbench: cannot set \"%s\"\n", name);
            return false;
        }
    }
    return true;
}
