/*
 * Drives one profile, at the first configured size, through a host instance: warm-up frames run
 * uncollected, then the collected frames, each with only its HostFrame call between the toggles.
 * It returns 1 if the feed, output, instance or profile cannot be set up.
 */
#include "bench/timing/callgrind_frames.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>

#include "bench/profiles/scene.h"
#include "host/plugin/host_instance.h"
#include "host/plugin/plugin_module.h"

// Callgrind counts only between the toggles: the module's calls of a few steady-state frames.
int RunForCallgrind(const Options& options, const PluginModule& module, const PluginDescription& description) {
    const Size size = options.sizes.front();
    const Profile* profile = &Profiles().front();
    // Only the first requested name is looked up; without a match the first profile stays.
    for (const Profile& p : Profiles())
        if (!options.profiles.empty() && options.profiles.front() == p.name)
            profile = &p;
    FrameFeed feed;
    Output output;
    if (!feed.Create(size.width, size.height, profile->input) || !output.Create(size.width, size.height))
        return 1;
    HostInstance instance(module);
    std::string error;
    if (!instance.Create(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), &error) ||
        !SetProfile(instance, description, *profile))
        return 1;
    for (int n = 0; n < options.warmUp; ++n) {
        feed.Feed(n);
        HostFrame(instance, feed, output, size, n);
    }
    glFinish();
    // Numbering carries on from the warm-up: with warmUp 10 and callgrindFrames 3, frames 10, 11
    // and 12 are collected.
    for (int n = options.warmUp; n < options.warmUp + options.callgrindFrames; ++n) {
        feed.Feed(n);
        // Finishes the feed's GL work first, so it is not counted with the frame.
        glFinish();
        CALLGRIND_TOGGLE_COLLECT;
        HostFrame(instance, feed, output, size, n);
        CALLGRIND_TOGGLE_COLLECT;
        glFinish();
    }
    std::printf("callgrind: %d frames of \"%s\" at %dx%d collected\n", options.callgrindFrames, profile->name,
                size.width, size.height);
    instance.Destroy();
    return 0;
}
