#pragma once
// fxhost's help: the synopsis of every command, their options, the formats, the device and the exit statuses.
#include <cstdio>

// A command's help, or all of it (kAll), in the order the help lists them.
enum Topic { kInfo, kTestCard, kRender, kSheet, kPreview, kDevices, kAll };

// The usage of one command, or of all; on standard output when asked for (--help), else on the error stream.
void Usage(FILE* out, Topic topic);
