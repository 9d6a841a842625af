#include "host/preview/preview_input.h"

#include <cstdlib>

#include "host/media/test_card.h"
#include "host/preview/preview_request.h"
#include "host/render/request_playback.h"

bool PreviewInput::Open(const RenderRequest& request, std::string* error) {
    path = request.input;
    testCard = path == kTestCardInput;
    clip = false;
    fresh = true;
    started = false;
    position = 0;
    fps = !request.retime.empty() ? std::atof(request.retime.c_str())
          : request.fps.empty()   ? 60.0
                                  : std::atof(request.fps.c_str());
    if (testCard) {
        chosenWidth = request.width > 0 ? request.width : 640;
        chosenHeight = request.height > 0 ? request.height : 360;
        frame = MakeTestCard(chosenWidth, chosenHeight);
        return true;
    }
    const bool needsFfmpeg = !IsPngStill(request.input);
    if (needsFfmpeg && !tools.Find(error))
        return false;
    // The preview's depth is 8 and its --frames its own, so render's source is the preview's, but for a PNG
    // still: that is read as it is, and scaled to the work size by FrameAt.
    SourceOptions options = SourceFor(request);
    if (!needsFfmpeg)
        options.width = options.height = 0;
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

bool PreviewInput::Advance(std::string* error) {
    if (!clip)
        return true;
    position = started ? position + 1 : 0;
    started = true;
    fresh = true;
    if (source.Next(&frame, error))
        return true;
    // Past the last frame (or the end of --duration): the loop starts again.
    position = 0;
    if (error->empty() && source.Rewind(error) && source.Next(&frame, error))
        return true;
    if (error->empty())
        *error = "cannot read " + path + " again from its start";
    return false;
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
