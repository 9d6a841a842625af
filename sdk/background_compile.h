#pragma once
// Whether the driver of the current context builds programs in its own threads (GL_KHR_parallel_shader_compile
// or GL_ARB_parallel_shader_compile): only then may a program be asked for while it is still being built, its
// progress polled with GL_COMPLETION_STATUS and no frame wait for it. Elsewhere (Apple's GL 4.1, older Windows
// drivers) every compile and link runs to its end on the calling thread.

namespace ffglex {

// Asked at instantiate, for the context current then. False while a test hides the extension.
bool DriverCompilesInBackground();

// Test seam: hides the extension from the module, as a driver without it would. Also hidden while the
// environment variable "FX_HIDE_PARALLEL_COMPILE" exists when an instance is made (any value), so a bench or a
// test can drive the loaded module both ways.
void HideBackgroundCompileForTest(bool hide);

}  // namespace ffglex
