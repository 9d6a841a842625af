/*
 * Binds the frame's settings to the plugin's parameters by name once, then copies their current
 * values into a plain record on each read. The index of a table row is also its slot in the
 * reader's pointer array, so Bind and Read walk both in step. Bind has to come first: until then
 * each slot is null and Read returns the record's defaults.
 */
#include "framework/frame_params.h"

#include <cmath>
#include <cstring>

namespace {

struct Entry {
    const char* name;
    float FrameParams::*field;
};

const Entry kEntries[] = {
    {"Motion_Mode", &FrameParams::motionMode}, {"Motion", &FrameParams::motion},
    {"Motion_Sens", &FrameParams::motionSens}, {"Motion_Decay", &FrameParams::motionDecay},
    {"Debris", &FrameParams::debris},          {"Collide", &FrameParams::collide},
    {"Ground", &FrameParams::ground},          {"Material", &FrameParams::material},
    {"Edge_Smooth", &FrameParams::edgeSmooth}, {"Inertia", &FrameParams::inertia},
    {"Scope", &FrameParams::scope},            {"Mask_Source", &FrameParams::maskSource},
    {"Luma_Key", &FrameParams::lumaKey},       {"Render_Scale", &FrameParams::renderScale},
    {"Delay", &FrameParams::delay},            {"Studio_3D", &FrameParams::studio3D},
    {"Volume_3D", &FrameParams::volume3D},
};

}  // namespace

int FrameParams::MaterialIndex() const { return static_cast<int>(std::lround(material)); }
int FrameParams::RenderScaleOption() const { return static_cast<int>(std::lround(renderScale)); }

void FrameParamReader::Bind(const ffglqs::Plugin& plugin) {
    // A row added without raising kCount stops the build here, before a loop could miss it.
    static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == kCount, "one slot per entry");
    for (int i = 0; i < kCount; ++i) {
        params[i] = nullptr;
        for (size_t p = 0; p < plugin.GetParamCount(); ++p)
            if (plugin.GetParamAt(p)->GetName() == kEntries[i].name) {
                params[i] = plugin.GetParamAt(p);
                // The first parameter with the name wins.
                break;
            }
    }
}

FrameParams FrameParamReader::Read() const {
    FrameParams frame;
    // A null slot leaves the member's default: without "Delay", delay stays -1.
    for (int i = 0; i < kCount; ++i)
        if (params[i])
            frame.*kEntries[i].field = params[i]->FrameValue();
    return frame;
}
