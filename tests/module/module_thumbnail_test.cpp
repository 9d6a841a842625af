// The thumbnail a host shows in its effect browser (code 42), asked for the way hosts ask: the size first, then
// the pixels into a buffer of that size. The pixels must be docs/thumbnail.png's, top row first; a request that
// does not state the plugin's own size gets at most the size, and a request the module cannot trust must fail
// without a byte written.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/media/image.h"
#include "support/module_fixture.h"

namespace {

constexpr uint8_t kUntouched = 0xAB;
constexpr size_t kGuardBytes = 64;

Image DocsThumbnail() {
    Image picture;
    std::string error;
    EXPECT_TRUE(ReadPng(FX_DOCS_DIR "/thumbnail.png", &picture, &error)) << error;
    return picture;
}

TEST_F(ModuleTest, ThumbnailSizeThenPixelsAsTheDocsPicture) {
    const Image expected = DocsThumbnail();
    ASSERT_FALSE(expected.Empty());
    EXPECT_EQ(expected.width * 9, expected.height * 16) << "a 16:9 picture";

    ffgl::Thumbnail query{0, 0, nullptr};
    ASSERT_EQ(Call(ffgl::kGetThumbnail, &query).UIntValue, FF_SUCCESS);
    EXPECT_EQ(query.width, static_cast<uint32_t>(expected.width));
    EXPECT_EQ(query.height, static_cast<uint32_t>(expected.height));
    EXPECT_EQ(query.rgbaPixelBuffer, nullptr);

    // The pixels come to a record of the size the query wrote, in a buffer of that size.
    {
        const size_t bytes = static_cast<size_t>(query.width) * query.height * 4;
        std::vector<uint8_t> buffer(bytes + kGuardBytes, kUntouched);
        ffgl::Thumbnail request{query.width, query.height, buffer.data()};
        ASSERT_EQ(Call(ffgl::kGetThumbnail, &request).UIntValue, FF_SUCCESS);
        EXPECT_EQ(request.width, query.width);
        EXPECT_EQ(request.height, query.height);
        EXPECT_EQ(request.rgbaPixelBuffer, buffer.data());
        ASSERT_EQ(expected.rgba.size(), bytes);
        size_t differing = 0;
        for (size_t i = 0; i < bytes; ++i)
            differing += buffer[i] != expected.rgba[i];
        EXPECT_EQ(differing, 0u) << "bytes that differ from docs/thumbnail.png (top row first)";
        for (size_t i = bytes; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], kUntouched) << "written past the picture at byte " << i;
    }

    // The picture has content worth showing: not one flat colour, opaque as the footage was.
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < expected.rgba.size(); i += 4) {
        uint32_t colour = 0;
        std::memcpy(&colour, &expected.rgba[i], 4);
        colours.push_back(colour);
        EXPECT_EQ(expected.rgba[i + 3], 255) << "pixel " << i / 4;
        if (expected.rgba[i + 3] != 255)
            break;
    }
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 1000);
}

// A host buffer of a size the module cannot know, with the page after it unmapped: a byte written past it
// faults, and the canary bytes inside it show any write at all.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : bytes(size), page(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        const size_t pages = (bytes + page - 1) / page + 1;
        mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            mapped = nullptr;
            return;
        }
        length = pages * page;
        mprotect(static_cast<uint8_t*>(mapped) + length - page, page, PROT_NONE);
        data = static_cast<uint8_t*>(mapped) + length - page - bytes;
        std::memset(data, kUntouched, bytes);
    }
    ~GuardedBuffer() {
        if (mapped)
            munmap(mapped, length);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    bool Untouched() const { return std::all_of(data, data + bytes, [](uint8_t b) { return b == kUntouched; }); }

    uint8_t* data = nullptr;

private:
    size_t bytes;
    size_t page;
    void* mapped = nullptr;
    size_t length = 0;
};

// A request that carries a pointer but not the plugin's size gets no pixels: 0 x 0 is answered with the size
// alone (the host then asks again with a buffer of that size), any other size fails.
TEST_F(ModuleTest, ThumbnailRequestsOfAnotherSizeNeverWriteTheBuffer) {
    ffgl::Thumbnail query{0, 0, nullptr};
    ASSERT_EQ(Call(ffgl::kGetThumbnail, &query).UIntValue, FF_SUCCESS);
    const uint32_t w = query.width;
    const uint32_t h = query.height;
    ASSERT_GT(w, 1u);
    ASSERT_GT(h, 1u);

    const struct {
        const char* what;
        uint32_t width;
        uint32_t height;
        FFResult result;
    } cases[] = {
        {"no size: the size query of a host that sends its buffer at once", 0, 0, FF_SUCCESS},
        {"a smaller picture", 16, 9, FF_FAIL},
        {"one column short", w - 1, h, FF_FAIL},
        {"one row more", w, h + 1, FF_FAIL},
        {"a width alone", w, 0, FF_FAIL},
        {"a height alone", 0, h, FF_FAIL},
        {"a larger picture", w * 2, h * 2, FF_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedBuffer buffer(4096);
        ASSERT_NE(buffer.data, nullptr);
        ffgl::Thumbnail request{c.width, c.height, buffer.data};
        EXPECT_EQ(Call(ffgl::kGetThumbnail, &request).UIntValue, c.result);
        EXPECT_TRUE(buffer.Untouched()) << "the buffer was written";
        EXPECT_EQ(request.rgbaPixelBuffer, buffer.data);
        if (c.result == FF_SUCCESS) {
            EXPECT_EQ(request.width, w);
            EXPECT_EQ(request.height, h);
        } else {
            EXPECT_EQ(request.width, c.width) << "a refused request's record was written";
            EXPECT_EQ(request.height, c.height) << "a refused request's record was written";
        }
    }
}

TEST_F(ModuleTest, MalformedThumbnailRequestsFailUntouched) {
    ffgl::Thumbnail query{0, 0, nullptr};
    ASSERT_EQ(Call(ffgl::kGetThumbnail, &query).UIntValue, FF_SUCCESS);
    std::vector<uint8_t> buffer(static_cast<size_t>(query.width) * query.height * 4, kUntouched);
    auto bogus = [](uintptr_t value) { return reinterpret_cast<void*>(value); };

    const struct {
        const char* what;
        ffgl::Thumbnail request;
    } cases[] = {
        {"a buffer at a small number", {0, 0, bogus(0x20)}},
        {"a buffer just under 64 KiB", {query.width, query.height, bogus(0xFFFF)}},
        {"a buffer sized for a smaller picture", {16, 9, buffer.data()}},
        {"a buffer sized for a larger picture", {query.width * 2, query.height * 2, buffer.data()}},
        {"a width without a height", {query.width, 0, buffer.data()}},
    };
    for (const auto& c : cases) {
        ffgl::Thumbnail request = c.request;
        EXPECT_EQ(Call(ffgl::kGetThumbnail, &request).UIntValue, FF_FAIL) << c.what;
        EXPECT_EQ(request.width, c.request.width) << c.what << ": the record was written";
        EXPECT_EQ(request.height, c.request.height) << c.what << ": the record was written";
    }
    for (uint8_t byte : buffer)
        ASSERT_EQ(byte, kUntouched) << "a refused request wrote pixels";

    // No record, or a number where the record's pointer belongs.
    EXPECT_EQ(Call(ffgl::kGetThumbnail, static_cast<const void*>(nullptr)).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(ffgl::kGetThumbnail, 1u).UIntValue, FF_FAIL);
    EXPECT_EQ(Call(ffgl::kGetThumbnail, 0xFFFFu).UIntValue, FF_FAIL);
}

}  // namespace
