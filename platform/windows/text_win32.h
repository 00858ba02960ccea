// Texts between the program's bytes and Windows' UTF-16, and the system's
// own words for an error code.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace win32 {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);  // to UTF-8
// The system's message for `error` as code page 437 for the console, on one
// line and without its closing full stop.
std::string reasonOf(DWORD error);

}  // namespace win32
