/*
 * Holds the process at a named point, at most once per process, by reopening a marker file about
 * every 10 ms until the open fails.
 */
#include "host/system/test_pause.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/system/files.h"

#if defined(_WIN32)
#include "host/system/windows_api.h"
#else
#include <unistd.h>
#endif

namespace {

void Nap() {
#if defined(_WIN32)
    Sleep(10);
#else
    usleep(10000);
#endif
}

}  // namespace

void TestPause(const char* name) {
    static bool paused = false;
    const char* setting = std::getenv("FXHOST_TEST_PAUSE");
    if (paused || !setting)
        return;
    const std::string text = setting;
    const size_t colon = text.find(':');
    // The name must match whole: a setting of "frame:f" does not pause at "frames".
    if (colon == std::string::npos || text.compare(0, colon, name) != 0 || colon != std::strlen(name))
        return;
    // Set before the marker is made, so a marker that cannot be created is not tried again.
    paused = true;
    const std::string marker = text.substr(colon + 1);
    if (FILE* file = OpenFile(marker, "wb"))
        std::fclose(file);
    else
        return;
    FILE* file = nullptr;
    while ((file = OpenFile(marker, "rb")) != nullptr) {
        std::fclose(file);
        Nap();
    }
}
