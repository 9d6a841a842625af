#pragma once
// What an output may replace. An output that exists is kept unless the user said -y, and an output that is one of
// the inputs is never written: the render would destroy its own source while reading it.
#include <cstdint>
#include <string>
#include <vector>

// In ffmpeg's words: refused unless -y (--overwrite), never with -n (--no-overwrite).
enum class Overwrite { kRefuse, kYes, kNever };

// True when both names exist and are the same file (the same device and file number, whatever the names say).
bool SameFile(const std::string& a, const std::string& b);

// Whether output (a file, or frames 1..count of a sequence pattern) may be written: refused (status kExitUsage)
// when it is one of the inputs, and refused (kExitFailed) when it exists unless overwrite is kYes. *existed says
// whether something of it was there already.
bool CheckOutputFree(const std::string& output, int64_t count, const std::vector<std::string>& inputs,
                     Overwrite overwrite, bool* existed, int* status, std::string* error);

// Whether output names a file in a folder that exists: refused, in those words, when it is a folder itself (or
// ends in a separator: status kExitUsage) and when its folder is missing or a file (kExitFailed), so that no
// render runs toward a place it cannot write.
bool CheckOutputPlace(const std::string& output, int* status, std::string* error);
