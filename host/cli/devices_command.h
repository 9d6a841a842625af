#pragma once
// fxhost devices: every device EGL offers, with the renderer a context on it reports or why none could be made,
// then the surfaceless platform and the choice made without --device; on Windows, WGL's renderer.

// argv[2] on: nothing is taken.
int RunDevicesCommand(int argc, char** argv);
