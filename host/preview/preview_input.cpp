#include "host/preview/preview_input.h"

#include <cstdlib>

#include "host/preview/preview_request.h"
#include "host/test_card.h"

bool PreviewInput::Open(const RenderRequest& request, std::string* error) {
    testCard = request.input == kTestCardInput;
    clip = false;
    fresh = true;
    started = false;
    position = 0;
    fps = request.fps.empty() ? 60.0 : std::atof(request.fps.c_str());
    if (testCard) {
        chosenWidth = request.width > 0 ? request.width : 640;
        chosenHeight = request.height > 0 ? request.height : 360;
        frame = MakeTestCard(chosenWidth, chosenHeight);
        return true;
    }
    const bool needsFfmpeg = !IsPngStill(request.input);
    if (needsFfmpeg && !tools.Find(error))
        return false;
    SourceOptions options;
    options.path = request.input;
    options.start = request.start;
    options.duration = request.duration;
    options.rate = request.fps;
    if (needsFfmpeg) {
        options.width = request.width;
        options.height = request.height;
    }
    if (!source.Open(needsFfmpeg ? &tools : nullptr, options, error))
        return false;
    fps = source.Fps();
    clip = !source.IsStill();
    if (!clip) {
        if (!source.Next(&frame, error))
            return false;
        source.Close();
    }
    chosenWidth = request.width > 0 ? request.width : source.Width();
    chosenHeight = request.height > 0 ? request.height : source.Height();
    return true;
}

void PreviewInput::Close() { source.Close(); }

bool PreviewInput::Advance(std::string* error) {
    if (!clip)
        return true;
    // The first frame is read here too, so the clip's first frame is frame 0 of the loop.
    if (started) {
        ++position;
    }
    started = true;
    if (source.Next(&frame, error)) {
        fresh = true;
        return true;
    }
    if (!error->empty() || !source.Rewind(error) || !source.Next(&frame, error)) {
        if (error->empty())
            *error = "cannot read the input again from its start";
        return false;
    }
    position = 0;
    fresh = true;
    return true;
}

const Image& PreviewInput::FrameAt(int width, int height) {
    if (Changed(width, height)) {
        // A clip's frame already at the work size is used as decoded; a still is always scaled from the picture as
        // read, exactly as render scales it (Resize keeps a picture of the same size as it is).
        scaled = Resize(frame, width, height);
        fresh = false;
    }
    return scaled;
}
