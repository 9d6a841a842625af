#pragma once

// Xlib ends the process when the connection to the X server breaks, after printing lines of its own; the GL
// context went with the connection. This makes that end one line from the preview and exit status 1. Call after
// the window system is started.
void EndQuietlyWhenTheDisplayIsLost();
