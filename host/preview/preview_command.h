#pragma once
// fxhost preview: a live window that plays the plugin on a picture or a clip, for tuning a look by eye.

// "fxhost preview MODULE [options]": argv[first] is the first option; argv[0] is how fxhost was started.
int RunPreviewCommand(int argc, char** argv, int first, const char* modulePath);
