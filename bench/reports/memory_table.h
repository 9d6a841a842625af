#pragma once
// The GPU memory table: MiB per profile, for each size an 8-bit and a float host.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/profiles/profiles.h"

void PrintMemoryTable(std::FILE* out, const std::vector<const Profile*>& profiles,
                      const std::vector<std::vector<double>>& bytes);
// Prints the table and writes it to <outDir>/memory.txt.
void ReportMemory(const std::string& outDir, const std::vector<const Profile*>& profiles,
                  const std::vector<std::vector<double>>& bytes);
