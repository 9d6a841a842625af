/*
 * Converts between UTF-8 and UTF-16 on Windows, each way in two calls: one measures, the next
 * fills a buffer of that size.
 */
#include "host/system/wide_text.h"

#if defined(_WIN32)
#include "host/system/windows_api.h"

#include <cwchar>

std::wstring Widen(const std::string& text) {
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    // A failed conversion gives the same empty result as an empty text.
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    // The measured length counts the terminating null: "ab" measures 3 and is cut to 2.
    wide.resize(std::wcslen(wide.c_str()));
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length) - 1);
    return narrow;
}
#endif
