#pragma once
// fxhost render and fxhost sheet from their words: the request read, then run.

// argv[2] on: the module and the options, in any order.
int RunRenderCommand(int argc, char** argv);
int RunSheetCommand(int argc, char** argv);
