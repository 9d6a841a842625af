#pragma once
// What fxbench measures: output sizes and parameter profiles, each profile with the picture it is fed.
#include <string>
#include <utility>
#include <vector>

class HostInstance;
struct PluginDescription;

struct Size {
    int width;
    int height;
};

std::string SizeLabel(Size s);
// "WxH" with both positive.
bool ParseSize(const std::string& text, Size* size);

// What a profile's input shows: the card opaque; the card with its transparent corner, almost all of it opaque
// (the keyed settings' worst case); or the card cut out by a soft-edged ellipse that covers about a quarter of
// the frame and moves with the card's disc, transparent elsewhere (a keyed subject, what the keyed settings are
// for).
enum class Input { Opaque, Corner, Subject };

struct Profile {
    const char* name;
    Input input;
    std::vector<std::pair<const char*, float>> params;   // option parameters by element index

    bool AlphaInput() const { return input != Input::Opaque; }
};

// In the order of the tables.
const std::vector<Profile>& Profiles();
// The profile of that name, or null.
const Profile* FindProfile(const std::string& name);
// The profiles named (all when none is), in the table's order.
std::vector<const Profile*> SelectProfiles(const std::vector<std::string>& names);

// Sets the profile's parameters on a live instance through the ABI; false (and a message) when one is missing.
bool SetProfile(const HostInstance& instance, const PluginDescription& description, const Profile& profile);
