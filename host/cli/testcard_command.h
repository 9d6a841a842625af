#pragma once
// fxhost testcard OUT.png [--size WxH] [--phase T] [-y|-n]: the generated test picture, written as a PNG.

// argv[2] on: the output and the options, in any order.
int RunTestCardCommand(int argc, char** argv);
