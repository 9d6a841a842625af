/*
 * Brackets a frame's stages with GPU timestamps and turns them into milliseconds once the driver
 * has them. Mark writes into the current slot of a ring, EndFrame files that slot and moves on,
 * and Collect drains answered slots into a bounded history. Initialise must have run, or Mark and
 * EndFrame do nothing.
 */
#include "host/preview/stage_timer.h"

void StageTimer::Initialise() {
    Release();
    for (auto& counters : ids)
        glGenQueries(kStageCount + 1, counters);
    made = true;
}

void StageTimer::Release() {
    if (made)
        for (auto& counters : ids)
            glDeleteQueries(kStageCount + 1, counters);
    made = false;
    for (bool& waiting : pending)
        waiting = false;
    history.clear();
}

void StageTimer::Mark(int boundary) {
    if (made && boundary >= 0 && boundary <= kStageCount)
        glQueryCounter(ids[slot][boundary], GL_TIMESTAMP);
}

void StageTimer::EndFrame(bool pluginFrame) {
    if (!made)
        return;
    pending[slot] = true;
    plugin[slot] = pluginFrame;
    slot = (slot + 1) % kSlots;
    Collect();
    // Still unanswered after a whole ring of frames: the counters are reused and that frame goes unmeasured.
    pending[slot] = false;
}

void StageTimer::Collect() {
    // After EndFrame's step, slot is the oldest frame still held: at slot 1 the order is 1, 2, 3,
    // 0, which keeps the history in time order.
    for (int age = 0; age < kSlots; ++age) {
        const int s = (slot + age) % kSlots;
        if (!pending[s])
            continue;
        GLint available = 0;
        glGetQueryObjectiv(ids[s][kStageCount], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
            return;
        GLuint64 stamps[kStageCount + 1] = {};
        for (int b = 0; b <= kStageCount; ++b)
            glGetQueryObjectui64v(ids[s][b], GL_QUERY_RESULT, &stamps[b]);
        StageSample sample;
        sample.pluginFrame = plugin[s];
        // Stamps are nanoseconds: 2500000 apart is 2.5 ms. Both are unsigned, so a non-increasing
        // pair gives 0 instead of wrapping round.
        for (int k = 0; k < kStageCount; ++k)
            sample.ms[k] = stamps[k + 1] > stamps[k] ? static_cast<float>(stamps[k + 1] - stamps[k]) / 1e6f : 0.0f;
        pending[s] = false;
        history.push_back(sample);
        if (history.size() > kHistory)
            history.pop_front();
    }
}
