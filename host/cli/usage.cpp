/*
 * Prints the help text for one command or for the whole program to the stream it is given. The
 * text is assembled in a fixed order: usage line, synopses, file formats, options, device notes
 * and exit statuses, with each block guarded by a test on the topic. Topic values double as
 * indices into the synopsis table, so the enum and the table must change together. Build macros
 * decide whether the preview and device blocks describe what this build can do. Option lists for
 * render, sheet and preview are fetched from their own helpers, so they are not repeated here.
 */
#include "host/cli/usage.h"

#include "host/render/render_options.h"
#if FX_HAVE_PREVIEW
#include "host/preview/preview_request.h"
#endif

namespace {

// A command's synopsis, in the order of Topic.
const char* const kSynopsis[] = {
    "  fxhost info MODULE [--json]\n",
    "  fxhost testcard OUT.png [--size WxH] [--phase T] [-y|-n]\n",
    "  fxhost render MODULE --input IN --output OUT [options]\n",
    "  fxhost sheet MODULE --input IN --output SHEET.png --sweep NAME=A..B:N|NAME=* [options]\n"
    "  fxhost sheet MODULE --input IN --output SHEET.png [--sweep ...] --times T1,T2,...|A..B:N [options]\n",
#if FX_HAVE_PREVIEW
    "  fxhost preview MODULE [--input IN|testcard] [options] [--window WxH] [--zoom fit|1:1] [--split F]\n"
    "                 [--frames N --screenshot OUT.png --save-preset FILE | --list-controls]\n",
#else
    // The command is known (it says it is not in this build); the help lists only what the build does.
    "",
#endif
    "  fxhost devices\n",
};
// Holds a bare percent sign in frame_%04d.png, so it may only be printed as an argument to "%s" or
// with fputs, not as a format string itself.
const char* const kFormats =
    "IN: a PNG still, or through ffmpeg any video, GIF or image sequence (frame_%04d.png).\n"
    "OUT: .mp4 (H.264), .mov (QuickTime RLE with alpha; --codec prores for ProRes 4444), .webm (VP9 with\n"
    "     alpha), frame_%04d.png (PNG sequence) or .png (the last frame).\n"
    "An output that exists is replaced only with -y; -n never replaces it. MODULE may come before or after the\n"
    "options; an option's value may follow it or an equals sign (--fps=30).\n";

#if !defined(_WIN32)
// Every command that makes a GL context takes it; the process has one device for all of them. Windows has none:
// WGL gives the desktop driver's context and nothing to choose, so its help leaves the option out.
const char* const kDeviceHelp =
    "--device N|software|surfaceless, anywhere on the line: where GL contexts are made (not the preview's window).\n"
    "  By default a hardware device, else Mesa's surfaceless platform, else the software device; N is a number\n"
    "  fxhost devices lists, software forces the CPU.\n";
#endif

// Closes the help for every topic.
const char* const kExitStatuses =
    "exit status: 0 done, 1 failed (input, output, ffmpeg, plugin), 2 invalid request, 130 interrupted (Ctrl-C),\n"
    "             143 terminated (SIGTERM)\n";

}  // namespace

// A topic's blocks are independent tests and not a switch, because kAll has to pass through nearly
// all of them in turn.
void Usage(FILE* out, Topic topic) {
    std::fprintf(out, "usage:\n");
    if (topic == kAll)
#if defined(_WIN32)
        std::fprintf(out, "  fxhost COMMAND ...\n"
                          "  fxhost --version\n");
#else
        // Only the general help shows the bare COMMAND form; help for one command goes straight
        // from "usage:" to its synopsis.
        std::fprintf(out, "  fxhost [--device N|software|surfaceless] COMMAND ...\n"
                          "  fxhost --version\n");
#endif
    // kAll is the end marker and has no table entry, so the loop stops before it. For kSheet (3)
    // only kSynopsis[3] is printed, which is both sheet forms in one string.
    for (int t = kInfo; t < kAll; ++t)
        if (topic == kAll || topic == t)
            std::fputs(kSynopsis[t], out);
    // The commands that take media files get the format notes; info, testcard and devices do not.
    if (topic == kAll || topic == kRender || topic == kSheet || topic == kPreview)
        std::fprintf(out, "\n%s", kFormats);
    if (topic == kInfo)
        std::fprintf(out, "  --json                identity and parameters as one JSON object\n");
    // kMaxSide fills the %d, so the printed limit follows the constant. A literal percent sign
    // added to this text would have to be doubled.
    if (topic == kTestCard)
        std::fprintf(out, "  --size WxH            the picture's size, each side 1 to %d (640x360)\n"
                          "  --phase T             where the keyed disc sits on its path, 0 to 1\n"
                          "  -y, --overwrite       replace OUT if it exists\n"
                          "  -n, --no-overwrite    never replace OUT\n", kMaxSide);
    if (topic == kRender)
        std::fprintf(out, "render options:\n%s", RenderOptionsHelp(OptionsOf::kRender).c_str());
    if (topic == kSheet)
        std::fprintf(out, "sheet options:\n%s", RenderOptionsHelp(OptionsOf::kSheet).c_str());
    // The full help prints the shared options once and then what each command adds, where the two
    // tests above each ask for one command's list.
    if (topic == kAll)
        std::fprintf(out, "render and sheet options:\n%srender's own:\n%ssheet's own:\n%s",
                     RenderOptionsHelp(OptionsOf::kShared).c_str(), RenderOptionsHelp(OptionsOf::kRenderOnly).c_str(),
                     RenderOptionsHelp(OptionsOf::kSheetOnly).c_str());
#if FX_HAVE_PREVIEW
    if (topic == kAll || topic == kPreview) {
        std::fprintf(out,
                     "preview: a window that plays the input in a loop (the test card by default) with a panel of the\n"
                     "  plugin's controls; keys: space play/pause, right step, S screenshot, R reset, F fullscreen,\n"
                     "  Esc quit; Shift and a click on the picture keep the colour there (Hue becomes its hue).\n"
                     "  render's input, clock and setting options work here too.\n"
                     "preview options:\n%s",
                     PreviewOptionsHelp().c_str());
    }
#else
    // Only a direct request gets this notice; the full help passes over preview in such a build,
    // its synopsis being an empty string.
    if (topic == kPreview)
        std::fprintf(out, "  preview is not in this build (it needs GLFW and Dear ImGui, on Linux)\n");
#endif
#if defined(_WIN32)
    if (topic == kAll || topic == kDevices)
        std::fprintf(out, "devices: the renderer of Windows' OpenGL (WGL), the desktop's graphics driver, the only\n"
                          "  one there is.\n");
#else
    if (topic == kAll || topic == kDevices)
        std::fprintf(out, "devices: every device EGL offers, with the renderer a context on it reports, then Mesa's\n"
                          "  surfaceless platform and the choice made without --device.\n");
    // The test card's help is the one that leaves the device text out; kAll passes this test too.
    if (topic != kTestCard)
        std::fputs(kDeviceHelp, out);
#endif
    if (topic == kAll)
        std::fprintf(out, "--version: fxhost's version, which is Orvi Tintward's.\n"
                          "fxhost COMMAND --help shows one command.\n");
    std::fputs(kExitStatuses, out);
}
