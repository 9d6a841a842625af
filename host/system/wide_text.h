#pragma once
// Windows takes file names and command lines as UTF-16; ours are UTF-8 throughout, as the command line gave them.
#include <string>

#if defined(_WIN32)
// The UTF-16 of a UTF-8 text.
std::wstring Widen(const std::string& text);
// The UTF-8 of a UTF-16 text.
std::string Narrow(const std::wstring& text);
#endif
