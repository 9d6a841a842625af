/*
 * Takes callgrind's total out of a log and works out per-frame figures and ratios from such
 * totals, giving no value, or 0, where the input supports none.
 */
#include "bench/instructions/instruction_count.h"

#include <cstdio>
#include <cstdlib>

std::optional<uint64_t> CollectedInstructions(const std::string& log) {
    static const std::string kKey = "Collected :";
    const size_t at = log.rfind(kKey);
    if (at == std::string::npos)
        return std::nullopt;
    const char* digits = log.c_str() + at + kKey.size();
    while (*digits == ' ')
        ++digits;
    if (*digits < '0' || *digits > '9')
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, 10);
    return static_cast<uint64_t>(value);
}

std::optional<double> InstructionsPerFrame(const FrameRuns& runs) {
    // The counts are unsigned, so a smaller second one would wrap to a huge difference. 2 frames
    // at 1000 and 6 at 3000 give 2000 / 4 = 500.
    if (runs.framesB <= runs.framesA || runs.instructionsB <= runs.instructionsA)
        return std::nullopt;
    return static_cast<double>(runs.instructionsB - runs.instructionsA) / (runs.framesB - runs.framesA);
}

double CopiesOf(double frameInstructions, double copyInstructions) {
    return copyInstructions > 0.0 ? frameInstructions / copyInstructions : 0.0;
}

bool ParseFramePair(const std::string& text, int* first, int* second) {
    char tail = 0;
    // The %c catches trailing text: "2,6x" converts three items and fails.
    return std::sscanf(text.c_str(), "%d,%d%c", first, second, &tail) == 2 && *first >= 0 && *second > *first;
}
