// The way out on Windows. There is no exec in place, so the program the
// player started runs the other one as a child and waits for it; a child
// that must start the other program asks its waiting parent to do so by a
// reserved exit status (the scheme is described in win32_launch.h), and at
// most two of the programs ever exist at once.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_lookups.h"
#include "cp437.h"
#include "text_win32.h"
#include "program_main.h"
#include "screen.h"
#include "terminal_win32.h"
#include "write_step_win32.h"
#include "win32_launch.h"

namespace {

using win32::narrow;
using win32::reasonOf;
using win32::widen;

// The arguments after the program's name, as UTF-8, from the command line
// as Windows keeps it (the narrow argv loses what the code page cannot
// spell).
std::vector<std::string> commandLineArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(win32::argumentAsTyped(narrow(wide[i])));
    LocalFree(wide);
    return arguments;
}

// Whole lines to standard output or error: to a console as UTF-16, to a
// file or a pipe as UTF-8, with the line ends of Windows either way.
bool writeLines(DWORD which, const std::string& text) {
    std::string crlf;
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        const std::wstring wide = widen(crlf);
        DWORD done = 0;
        return WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr) != 0;
    }
    std::size_t at = 0;
    while (at < crlf.size()) {
        DWORD done = 0;
        if (!WriteFile(h, crlf.data() + at, static_cast<DWORD>(crlf.size() - at), &done, nullptr) || done == 0) {
            return false;
        }
        at += done;
    }
    return true;
}

DWORD parentProcessId() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            break;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

// True when this program was started by the other one, which waits for it
// and starts the next program when asked. The mark is taken out of the
// environment either way.
bool takeWaitingParent() {
    wchar_t value[32];
    const DWORD n = GetEnvironmentVariableW(win32::kWaitingParentVariable, value, 32);
    if (n == 0 || n >= 32) return false;
    SetEnvironmentVariableW(win32::kWaitingParentVariable, nullptr);
    wchar_t* end = nullptr;
    const unsigned long pid = std::wcstoul(value, &end, 10);
    return end != value && *end == L'\0' && pid != 0 && pid == parentProcessId();
}

std::wstring ownFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring fullPath(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    return full;
}

// `program` from the current folder (its name matched without regard to
// case, as the career files are), else from beside the running program.
// A program in the folder that cannot be started (another system's, or
// no program at all) leaves the one beside to be tried. `listed`, when set,
// is the name a listing of the folder the run made gives it ("" none).
std::vector<std::wstring> locate(files::FileAccess& files, const char* program,
                                 const std::optional<std::string>& listed) {
    std::vector<std::wstring> places;
    const std::optional<std::string> found = listed ? (listed->empty() ? std::nullopt : listed)
                                                    : findInFolder(files, program);
    if (found && isRegularFile(files, *found)) {
        places.push_back(fullPath(L".\\" + widen(*found)));
    }
    const std::wstring folder = ownFolder();
    const std::wstring beside = folder + widen(program);
    if (!folder.empty() && isFile(beside) && (places.empty() || fullPath(beside) != places.front())) {
        places.push_back(beside);
    }
    if (places.empty()) places.push_back(fullPath(L".\\" + widen(program)));  // not there: CreateProcess says why
    return places;
}

// While the child runs, Ctrl+C and Ctrl+Break are the child's: the waiting
// parent neither ends nor touches the console. Registered last, this
// handler is asked first and stops the event here.
BOOL WINAPI ignoreInterrupts(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// The child gets the console and this program's standard handles, made
// inheritable copies so that redirections carry over.
HANDLE inheritable(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return h;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return h;
    }
    return copy;
}

struct Started {
    bool ok = false;
    DWORD status = 0;
    DWORD error = 0;
};

// `folder`, when not empty, is passed on as the other program's FOLDER.
Started runAndWait(files::FileAccess& files, const char* program, const std::optional<std::string>& listed,
                   const std::wstring& folder) {
    const std::vector<std::wstring> places = locate(files, program, listed);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritable(STD_ERROR_HANDLE);

    const std::wstring self = std::to_wstring(GetCurrentProcessId());
    SetEnvironmentVariableW(win32::kWaitingParentVariable, self.c_str());
    SetConsoleCtrlHandler(ignoreInterrupts, TRUE);

    PROCESS_INFORMATION child{};
    Started result;
    // The reason reported is the first place's: the one the player put there.
    for (const std::wstring& path : places) {
        std::wstring commandLine = win32::quoteArgument(path);
        if (!folder.empty()) commandLine += L" " + win32::quoteArgument(folder);
        result.ok = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                   &startup, &child) != 0;
        if (result.ok) break;
        if (result.error == 0) result.error = GetLastError();
    }
    if (result.ok) result.error = 0;
    SetEnvironmentVariableW(win32::kWaitingParentVariable, nullptr);
    for (const HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (h != nullptr && h != INVALID_HANDLE_VALUE && h != GetStdHandle(STD_INPUT_HANDLE) &&
            h != GetStdHandle(STD_OUTPUT_HANDLE) && h != GetStdHandle(STD_ERROR_HANDLE)) {
            CloseHandle(h);
        }
    }
    if (result.ok) {
        CloseHandle(child.hThread);
        WaitForSingleObject(child.hProcess, INFINITE);
        if (!GetExitCodeProcess(child.hProcess, &result.status)) result.status = 1;
        CloseHandle(child.hProcess);
    }
    SetConsoleCtrlHandler(ignoreInterrupts, FALSE);
    return result;
}

// Makes `folder` the current folder; the reason when it cannot be. Nothing
// is created: a folder that is not there is an error, not made.
std::optional<std::string> enterFolder(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
            error == ERROR_BAD_NETPATH || error == ERROR_INVALID_DRIVE) {
            return std::string(kNoSuchFolder);
        }
        return cp437ToUtf8(reasonOf(error));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::string(kNotAFolder);
    if (!SetCurrentDirectoryW(folder.c_str())) return cp437ToUtf8(reasonOf(GetLastError()));
    return std::nullopt;
}

std::wstring currentFolder() {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return L".";
    std::wstring folder(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, folder.data());
    if (got == 0 || got >= n) return L".";
    folder.resize(got);
    return folder;
}

// Under wine, ntdll says so.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

win32::ConsoleAtEnd consoleAtEnd() {
    win32::ConsoleAtEnd console;
    DWORD attached[4];
    console.attachedProcesses = GetConsoleProcessList(attached, 4);
    console.underWine = underWine();
    DWORD mode = 0;
    console.inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    return console;
}

class WindowsPlatform final : public Platform {
public:
    void openClosedStandardStreams() override {
        for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            const HANDLE h = GetStdHandle(which);
            if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
            // Inheritable, as the standard handles of a child are.
            SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
            const HANDLE nul = CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
            if (nul != INVALID_HANDLE_VALUE) SetStdHandle(which, nul);
        }
    }

    Disk disk() override { return {*files_, {win32::beginWriteStep, win32::endWriteStep}}; }

    // The command line as Windows keeps it: the narrow argv loses what the
    // code page cannot spell.
    std::vector<std::string> arguments(int, char**) override { return commandLineArguments(); }

    bool writeLines(bool to_standard_error, const std::string& text) override {
        return ::writeLines(to_standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, text);
    }

    // The module's own path is absolute: nothing to take before the FOLDER.
    void noteOwnFolder(const char*) override {}

    std::optional<std::string> enterFolder(const std::string& folder) override { return ::enterFolder(widen(folder)); }

    std::string currentFolder() override { return narrow(::currentFolder()); }

    Terminal& terminal() override {
        if (!terminal_) {
            parentWaits_ = takeWaitingParent();
            terminal_.emplace();
        }
        return *terminal_;
    }

    void restoreTerminal() override {
        if (terminal_) terminal_->restore();
    }

    int startProgram(Console& console, const Outcome& outcome, const std::string& passedFolder) override {
        AfterRun next = outcome.next;
        // What the run listed is the folder as it stood before the first
        // child: a later one looks afresh.
        std::optional<std::string> listed = outcome.program_listed;
        WindowsTerminal& terminal = *terminal_;
        // The next program saves the modes it finds as the ones to put back
        // at its end: it must find the console as this one found it.
        terminal.restore();
        if (parentWaits_) return static_cast<int>(win32::statusAsking(next));

        const std::wstring folder = passedFolder.empty() ? std::wstring() : widen(passedFolder);
        bool childRan = false;
        for (;;) {
            const char* other = programStartedBy(next);
            const Started started = runAndWait(*files_, other, listed, folder);
            listed.reset();
            // The first child took this program's screen over; of what a
            // child leaves, this one knows nothing.
            setVariable(kScreenVariable, "");
            if (!started.ok) {
                // After a child, what this program knew of the screen is
                // stale: the console itself tells where the cursor stands.
                Console fresh(terminal);
                Console& shown = childRan ? fresh : console;
                const bool atStart = childRan ? terminal.atRowStart() : console.column() == 0;
                reportLine(shown, atStart, notStartedLine(other, reasonOf(started.error)));
                terminal.restore();
                return 1;
            }
            childRan = true;
            // A child that was killed or crashed may have left the console
            // raw and coloured: the console goes back to how this program
            // found it.
            terminal.putBackAsFound();
            const std::optional<AfterRun> asked = win32::nextAskedBy(started.status);
            if (!asked) return static_cast<int>(started.status);
            next = *asked;
        }
    }

    std::optional<std::string> takeVariable(const char* name) override {
        const std::wstring wide = widen(name);
        const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
        value.resize(got < size ? got : 0);
        SetEnvironmentVariableW(wide.c_str(), nullptr);
        return narrow(value);
    }

    void setVariable(const char* name, const std::string& value) override {
        SetEnvironmentVariableW(widen(name).c_str(), value.empty() ? nullptr : widen(value).c_str());
    }

    int end(int status) override {
        if (!win32::waitsForAKeyAtEnd(consoleAtEnd())) return status;
        terminal();  // the usage was written before there was one
        WindowsTerminal& shown = *terminal_;
        Console console(shown);
        reportLine(console, shown.atRowStart(), win32::kPressAKeyToClose);
        for (;;) {
            const std::optional<Key> key = shown.readKey(true);
            if (!key || key->kind == Key::Kind::Char || key->kind == Key::Kind::Extended ||
                key->kind == Key::Kind::EndOfInput) {
                break;
            }
        }
        shown.restore();
        return status;
    }

private:
    const std::unique_ptr<files::FileAccess> files_ = files::makeSystemFileAccess();
    bool parentWaits_ = false;
    std::optional<WindowsTerminal> terminal_;
};

}  // namespace

Platform& systemPlatform() {
    static WindowsPlatform platform;
    return platform;
}
