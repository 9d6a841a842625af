#pragma once
// Where the performance log looks for its "perf_on" marker and writes "perf.log".
#include <string>
#include <vector>

// Process-wide list of OrvFX folders, in search order, each ending with a path separator: the user's
// documents folder, then "Documents" under the "OneDrive", "USERPROFILE" and "PUBLIC" variables. Built on first
// use; while it stays empty (no documents folder, none of the variables) every call tries the variables again.
const std::vector<std::string>& PerfFolderCandidates();

// Forgets the list and the remembered documents folder, as if the module had just been loaded.
void ResetPerfFolderCandidatesForTest();
