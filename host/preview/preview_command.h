#pragma once
// fxhost preview: a live window that plays the plugin on a picture or a clip, for tuning a look by eye.

// "fxhost preview [MODULE] [options]": argv[first] is the first word after "preview"; argv[0] is how fxhost was
// started. usage prints the command's help on standard output.
int RunPreviewCommand(int argc, char** argv, int first, void (*usage)());
