#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "sdk/ffgl.h"

namespace ffglqs {

// A host parameter: its name is its saved identity and the name of the float uniform that carries it.
class Param {
public:
    virtual ~Param() = default;

    const std::string& GetName() const { return name; }
    const std::string& GetDisplayName() const { return displayName; }
    void SetDisplayName(const std::string& text) { displayName = text; }
    ffgl::ParamType GetType() const { return type; }

    // The value the host set last. A host may set it from any of its threads while a frame renders: it is one
    // lock-free atomic, so a setter never waits for a frame and a reader never sees a torn value.
    float GetValue() const { return value.load(std::memory_order_relaxed); }
    float GetDefault() const { return defaultValue; }
    float GetMin() const { return minValue; }
    float GetMax() const { return maxValue; }
    // Finite values are clamped to the range; NaN and infinities are refused and keep the old value.
    bool SetValue(float newValue);

    // The value the running frame uses: the host's as it stood when the frame began. Taken and read only on the
    // thread that renders, so every pass of one frame (its uniforms, its choice of passes and of builds) sees
    // the same value, whatever the host sets meanwhile.
    float FrameValue() const { return frameValue; }
    void TakeFrameValue() { frameValue = GetValue(); }

    // Text of the current value as a host shows it; the buffer belongs to this parameter.
    virtual const char* GetDisplayText() { return DisplayTextOf(GetValue()); }

protected:
    Param(std::string paramName, ffgl::ParamType paramType, float minimum, float maximum, float initial);
    // The text of one value, read once by the caller: a value set meanwhile does not mix into it.
    const char* DisplayTextOf(float shown);

    std::string name;
    std::string displayName;
    ffgl::ParamType type;
    float minValue;
    float maxValue;
    float defaultValue;
    std::atomic<float> value;
    float frameValue;
    std::string displayText;
    static_assert(std::atomic<float>::is_always_lock_free, "a parameter value is set without a lock");
};

// A float in real units between a minimum and a maximum.
class ParamRange : public Param {
public:
    struct Range {
        float min;
        float max;
    };
    static std::shared_ptr<ParamRange> Create(const std::string& name, Range range, float defaultValue);

private:
    ParamRange(const std::string& name, Range range, float defaultValue);
};

// An ordered list of labels; element i carries the value i.
class ParamOption : public Param {
public:
    static std::shared_ptr<ParamOption> Create(const std::string& name, const std::vector<std::string>& labels,
                                               int defaultIndex);

    size_t GetElementCount() const { return labels.size(); }
    const char* GetElementLabel(size_t element) const;   // null for a bad element
    float GetElementValue(size_t element) const { return static_cast<float>(element); }
    const char* GetDisplayText() override;

private:
    ParamOption(const std::string& name, const std::vector<std::string>& optionLabels, int defaultIndex);
    std::vector<std::string> labels;
};

}  // namespace ffglqs
