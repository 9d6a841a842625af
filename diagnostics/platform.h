#pragma once
// The few operating-system services the diagnostics need: a monotonic clock, the environment, the user's
// documents folder and file access by UTF-8 path. Everything else in the module is platform-free.
#include <cstdio>
#include <string>

// Tests replace the clock and the environment so that 3-s and 5-s schedules run without sleeping and
// marker folders can be pointed anywhere. Every field must be set.
struct PerfSeams {
    double (*now)();                        // monotonic seconds
    const char* (*getenv)(const char*);     // null when the variable is not defined
    std::string (*documentsFolder)();       // the user's documents folder, UTF-8, empty when unknown
};

// Null restores the system's own services.
void SetPerfSeamsForTest(const PerfSeams* seams);

double DiagNow();
const char* DiagGetenv(const char* name);
std::string DiagDocumentsFolder();

// The system services behind the seams.
double SystemMonotonicSeconds();
std::string SystemDocumentsFolder();

// Path separator of the folder names the diagnostics build.
#ifdef _WIN32
inline constexpr char kDiagPathSeparator = '\\';
#else
inline constexpr char kDiagPathSeparator = '/';
#endif

// Whether anything (file or folder) exists under the path.
bool DiagPathExists(const std::string& path);
// Opens for appending in binary mode, so lines end with a single line feed on every system; null on failure.
std::FILE* DiagOpenForAppend(const std::string& path);

#ifdef _WIN32
// Paths are kept as bytes: UTF-8 from the shell, the ANSI code page from the environment. Invalid UTF-8
// is taken to be ANSI, so both kinds reach the wide file functions intact.
std::wstring Utf8ToWide(const std::string& text);
#endif
