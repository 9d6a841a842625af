#include "diagnostics/platform.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

const char* SystemGetenv(const char* name) { return std::getenv(name); }

// Constant-initialised, so the load-time read of the pass-timer switch can already go through it.
constexpr PerfSeams kSystemSeams{&SystemMonotonicSeconds, &SystemGetenv, &SystemDocumentsFolder};
PerfSeams gSeams = kSystemSeams;

#ifndef _WIN32
// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file (a shell fragment written by xdg-user-dirs-update):
// "$HOME/..." or an absolute path, double-quoted. The last assignment wins, as when the shell sources it.
std::string DocumentsEntry(const std::string& file, const char* home) {
    static const std::string kKey = "XDG_DOCUMENTS_DIR";
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.compare(i, kKey.size(), kKey) != 0)
            continue;
        i = line.find_first_not_of(" \t", i + kKey.size());
        if (i == std::string::npos || line[i] != '=')
            continue;
        std::string value;
        bool quoted = false;
        for (++i; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
                break;
            } else {
                value += c;
            }
        }
        const size_t homeLength = value.compare(0, 7, "${HOME}") == 0 ? 7 : value.compare(0, 5, "$HOME") == 0 ? 5 : 0;
        if (homeLength > 0) {
            const std::string rest = value.substr(homeLength);
            if (home && *home && (rest.empty() || rest[0] == '/'))
                found = home + rest;
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        }   // anything else (a relative path, another variable) is not a valid entry
    }
    return found;
}
#endif

#ifdef _WIN32
std::string WideToUtf8(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], size, nullptr, nullptr);
    text.resize(static_cast<size_t>(size) - 1);
    return text;
}
#endif

}  // namespace

void SetPerfSeamsForTest(const PerfSeams* seams) { gSeams = seams ? *seams : kSystemSeams; }

double DiagNow() { return gSeams.now(); }
const char* DiagGetenv(const char* name) { return gSeams.getenv(name); }
std::string DiagDocumentsFolder() { return gSeams.documentsFolder(); }

double SystemMonotonicSeconds() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count()) / 1e9;
}

#ifdef _WIN32

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    // Strict UTF-8 first: without MB_ERR_INVALID_CHARS an ANSI path would "convert" into replacement characters.
    for (const UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int size = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
        if (size <= 0)
            continue;
        std::wstring wide(static_cast<size_t>(size), L'\0');
        if (MultiByteToWideChar(codePage, flags, text.data(), length, &wide[0], size) == size)
            return wide;
    }
    return {};
}

std::string SystemDocumentsFolder() {
    // Looked up at run time so that the module does not import shell32 (and its dependencies) at load.
    using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    constexpr int kCsidlPersonal = 0x0005;
    constexpr DWORD kTypeCurrent = 0;
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (!shell)
        return {};
    std::string folder;
    // Through void(*)(): the one function type GCC lets a FARPROC be cast from and to without a warning.
    const auto proc = reinterpret_cast<void (*)()>(GetProcAddress(shell, "SHGetFolderPathW"));
    if (const auto getFolderPath = reinterpret_cast<GetFolderPathW>(proc)) {
        wchar_t path[260] = {};
        if (SUCCEEDED(getFolderPath(nullptr, kCsidlPersonal, nullptr, kTypeCurrent, path)))
            folder = WideToUtf8(path);
    }
    FreeLibrary(shell);
    return folder;
}

bool DiagPathExists(const std::string& path) {
    struct _stat info;
    return _wstat(Utf8ToWide(path).c_str(), &info) == 0;
}

std::FILE* DiagOpenForAppend(const std::string& path) { return _wfopen(Utf8ToWide(path).c_str(), L"ab"); }

#else

std::string SystemDocumentsFolder() {
    if (const char* documents = DiagGetenv("XDG_DOCUMENTS_DIR"); documents && *documents)
        return documents;
    const char* home = DiagGetenv("HOME");
    const bool haveHome = home && *home;
    std::string config;
    if (const char* configHome = DiagGetenv("XDG_CONFIG_HOME"); configHome && *configHome)
        config = configHome;
    else if (haveHome)
        config = std::string(home) + "/.config";
    if (!config.empty()) {
        std::string documents = DocumentsEntry(config + "/user-dirs.dirs", home);
        if (!documents.empty())
            return documents;
    }
    return haveHome ? std::string(home) + "/Documents" : std::string();
}

bool DiagPathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::FILE* DiagOpenForAppend(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

#endif
