#pragma once
// Reading a fuzzer's bytes as values, and the one way a fuzz target reports a broken promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

class FuzzBytes {
public:
    FuzzBytes(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}

    bool Empty() const { return at >= size; }
    // Past the end every read yields zeros, so a short input is still a complete one.
    uint8_t U8() { return at < size ? data[at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
    float F32() {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    double F64() {
        const uint64_t bits = static_cast<uint64_t>(U32()) | (static_cast<uint64_t>(U32()) << 32);
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    std::string Text(size_t maxLength) {
        const size_t length = U8() % (maxLength + 1);
        std::string text;
        while (text.size() < length && !Empty())
            text += static_cast<char>(U8());
        return text;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// A fuzz target's oracle: a broken promise is reported and aborts, which the fuzzer records as a crash.
[[noreturn]] inline void FuzzFailure(const std::string& what) {
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void FuzzRequire(bool holds, const std::string& what) {
    if (!holds)
        FuzzFailure(what);
}
