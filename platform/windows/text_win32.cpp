/*
 * Converts text between UTF-8 and UTF-16 through the Windows API, and turns a system error code
 * into one line of code page 437 text. Both converters call the API twice, first for the length
 * and then to fill a string of that size.
 */
#include "text_win32.h"

#include "cp437.h"

namespace win32 {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    // The length is passed explicitly, so no terminating zero is counted or written; a result of 0
    // means failure and gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    }
    return text;
}

std::string reasonOf(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string reason;
    for (DWORD i = 0; i < n; ++i) {
        const int glyph = unicodeToCp437(static_cast<char32_t>(message[i]));
        reason += glyph >= 0x20 ? static_cast<char>(glyph) : (message[i] == L'\r' || message[i] == L'\n' ? ' ' : '?');
    }
    if (message != nullptr) LocalFree(message);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) reason.pop_back();
    // Without a system message n is 0 and the loop adds nothing, so code 5 would read "error 5".
    if (reason.empty()) reason = "error " + std::to_string(error);
    return reason;
}

}  // namespace win32
