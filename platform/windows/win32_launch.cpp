#include "win32_launch.h"

namespace win32 {

std::uint32_t statusAsking(AfterRun next) {
    return next == AfterRun::StartSelector ? kStatusStartSelector : kStatusStartTransfer;
}

std::optional<AfterRun> nextAskedBy(std::uint32_t status) {
    if (status == kStatusStartSelector) return AfterRun::StartSelector;
    if (status == kStatusStartTransfer) return AfterRun::StartTransfer;
    return std::nullopt;
}

std::wstring quoteArgument(std::wstring_view argument) {
    // Backslashes are plain characters except before a quote, where each
    // one must be doubled, and the quote itself escaped.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows: the trailing backslashes are doubled too.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::string argumentAsTyped(std::string argument) {
    if (!argument.empty() && argument.back() == '"') argument.back() = '\\';
    return argument;
}

bool waitsForAKeyAtEnd(const ConsoleAtEnd& console) {
    return console.attachedProcesses == 1 && !console.underWine && console.inputIsConsole;
}

}  // namespace win32
