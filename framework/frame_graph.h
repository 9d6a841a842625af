#pragma once
// The frame's passes as data: what each reads and writes, in one table (framework/frame_graph.cpp), and which of
// them a frame runs. A pass runs when its own settings ask for it and something of this frame reads what it
// writes, walking back from the host's output the way a render graph culls the passes nobody reads. So a field
// that nothing reads this frame (the motion field without debris or an effect that samples it, the physics with
// "Inertia" 0 and no look) costs nothing; the frame's own order stays the table's.

// What passes hand each other, one bit each.
enum FrameData : unsigned {
    kPictureData = 1u << 0,        // the frame's picture: the stabilised copy, or the host's texture
    kRevealData = 1u << 1,         // the motion reveal history
    kMaskFieldData = 1u << 2,      // "maskField"
    kMotionFieldData = 1u << 3,    // "motionField"
    kPhysFieldData = 1u << 4,      // "physField": the body velocity (and the displacement beside it)
    kPhysDispData = 1u << 5,       // the inertia displacement, as "physDisp" carries it
    kLookFieldsData = 1u << 6,     // the look fields
    kReachFieldData = 1u << 7,     // the reach field, in b of "physDisp"
    kEchoData = 1u << 8,           // the echo history
    kPreData = 1u << 9,            // the pre target
    kStateData = 1u << 10,         // the state memory
    kEffectPictureData = 1u << 11, // the effect drawn into an internal target (scaled output, debris picture)
    kHostOutputData = 1u << 12,    // the host's framebuffer
};

// In the order the frame runs them.
enum class FramePass { Input, Mask, Motion, Physics, Look, Reach, History, Pre, State, Effect, Blit, Debris, kCount };
constexpr int kFramePassCount = static_cast<int>(FramePass::kCount);

struct FramePassNode {
    FramePass pass;
    const char* name;
    unsigned reads;    // everything it can read
    unsigned writes;
};
const FramePassNode& FramePassInfo(FramePass pass);

// One frame's passes: which its settings ask for, what each reads this frame, and which run.
class FramePlan {
public:
    // The pass is asked for this frame, reading `reads` of what the table gives it (all of it by default).
    void Want(FramePass pass, bool wanted, unsigned reads = ~0u);
    // Decides which passes run: with `cull`, those asked for whose output the host's output needs, directly or
    // through passes that run; without it, every pass asked for.
    void Decide(bool cull);

    bool Runs(FramePass pass) const { return runs[Index(pass)]; }
    bool Wanted(FramePass pass) const { return wanted[Index(pass)]; }
    unsigned Reads(FramePass pass) const { return reads[Index(pass)]; }
    // What some pass that runs reads.
    unsigned Needed() const { return needed; }

private:
    static int Index(FramePass pass) { return static_cast<int>(pass); }
    bool wanted[kFramePassCount] = {};
    bool runs[kFramePassCount] = {};
    unsigned reads[kFramePassCount] = {};
    unsigned needed = 0;
};
