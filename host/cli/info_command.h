#pragma once
// fxhost info MODULE [--json]: what a module declares, its identity and its parameters.

// argv[2] on: the module and --json, in any order.
int RunInfoCommand(int argc, char** argv);
