/*
 * Scans the arguments for --device in either spelling. Each one found is parsed, erased together
 * with its value, tried by creating a context, and only then made the default, so the last of
 * several wins.
 */
#include "host/cli/device_option.h"

#include <string>

#include "host/gl/gl_context.h"
#include "host/gl/gl_device_choice.h"
#include "host/render/exit_status.h"
#include "host/render/option_words.h"

bool TakeDeviceOption(std::vector<char*>* args, int* status) {
    for (size_t i = 1; i < args->size(); ++i) {
        std::string name, value;
        const bool hasInline = SplitInlineValue((*args)[i], &name, &value);
        if (name != "--device")
            continue;
        if (!hasInline && i + 1 >= args->size()) {
            *status = Fail(kExitUsage, "--device needs a value");
            return false;
        }
        if (!hasInline)
            value = (*args)[i + 1];
        GLDeviceRequest request;
        std::string error;
        if (!ParseGLDeviceRequest(value, &request, &error)) {
            *status = Fail(kExitUsage, error);
            return false;
        }
        const auto at = args->begin() + static_cast<std::ptrdiff_t>(i);
        // The inline form is one word, the other two.
        args->erase(at, at + (hasInline ? 1 : 2));
        HeadlessGLContext probe;
        if (!probe.Create(request, false, &error)) {
            *status = Fail(kExitUsage, error);
            return false;
        }
        SetDefaultGLDevice(request);
        // The following word has moved into slot i, so the loop's ++i must land there again: in
        // "fxhost --device 1 info", info is now at 1.
        --i;
    }
    return true;
}
