#pragma once
// What fxbench prints and leaves in out/bench/: the table of cells, the program switches, the goals and show
// safety, the chart.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing/cells.h"
#include "bench/timing/switches.h"

// One goal line: "[met]", "[NOT met]" or "[not measured]" and what was measured.
void Goal(std::FILE* out, bool measured, bool met, const std::string& text);

void PrintTable(std::FILE* out, const std::string& gl, const std::vector<CellResult>& cells);
void PrintSwitches(std::FILE* out, const SwitchResult& r);
void PrintGoals(std::FILE* out, const std::vector<CellResult>& cells, const SwitchResult& switches,
                const std::string& outDir);
void PrintShowSafe(std::FILE* out, const SwitchResult& switches, const ShowSafeResults& showSafe);

// <out>/table.txt (all of the above) and <out>/ratio.png, rewritten after each cell.
void WriteReport(const Options& options, const std::vector<const Profile*>& profiles,
                 const std::vector<CellResult>& cells, const SwitchResult& switches, const ShowSafeResults& showSafe);
