// The Windows console backend on the handles a player's program gets:
// pipes in place of standard input and output (redirected, worked as plain
// bytes), and, when the process has a console, a screen buffer of its own
// whose cells are read back and the console's input buffer fed with key
// events. Built for Windows only; runs under wine (the console part when
// wine runs in a terminal, as tools/test-windows.sh arranges).
#ifdef _WIN32

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "career_builder.h"
#include "console.h"
#include "terminal_win32.h"
#include "test_folder.h"
#include "window_wait.h"
#include "write_step.h"

namespace {

using namespace std::chrono_literals;

Key ch(unsigned char c) { return Key::character(c); }
Key ext(unsigned char s) { return Key::extended(s); }

// Pipes as the process's standard input and output for one test. gtest's
// own output goes through the C runtime, which keeps the handles it had.
class Redirected {
public:
    Redirected() {
        CreatePipe(&inRead_, &inWrite_, nullptr, 0);
        CreatePipe(&outRead_, &outWrite_, nullptr, 1 << 20);
        oldIn_ = GetStdHandle(STD_INPUT_HANDLE);
        oldOut_ = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_INPUT_HANDLE, inRead_);
        SetStdHandle(STD_OUTPUT_HANDLE, outWrite_);
    }
    ~Redirected() {
        SetStdHandle(STD_INPUT_HANDLE, oldIn_);
        SetStdHandle(STD_OUTPUT_HANDLE, oldOut_);
        for (HANDLE h : {inRead_, inWrite_, outRead_, outWrite_}) {
            if (h != nullptr) CloseHandle(h);
        }
    }
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

    void type(const std::string& bytes) {
        DWORD n = 0;
        WriteFile(inWrite_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    }
    void closeInput() {
        CloseHandle(inWrite_);
        inWrite_ = nullptr;
    }
    void closeOutputReader() {
        CloseHandle(outRead_);
        outRead_ = nullptr;
    }
    DWORD inputLeft() {
        DWORD available = 0;
        PeekNamedPipe(inRead_, nullptr, 0, nullptr, &available, nullptr);
        return available;
    }
    // Everything written so far.
    std::string output() {
        std::string all;
        DWORD available = 0;
        while (PeekNamedPipe(outRead_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            std::string chunk(available, '\0');
            DWORD n = 0;
            if (!ReadFile(outRead_, chunk.data(), available, &n, nullptr)) break;
            all.append(chunk, 0, n);
        }
        return all;
    }

private:
    HANDLE inRead_ = nullptr, inWrite_ = nullptr, outRead_ = nullptr, outWrite_ = nullptr;
    HANDLE oldIn_ = nullptr, oldOut_ = nullptr;
};

}  // namespace

TEST(WindowsRedirected, OutputIsUtf8WithAnsiColoursAndResetAtTheEnd) {
    Redirected io;
    {
        WindowsTerminal t;
        EXPECT_FALSE(t.outputIsConsole());
        EXPECT_FALSE(t.inputIsConsole());
        t.setColour(colour::kYellow);
        t.put("\xC9\xCD Hi\xE0");
        t.endLine(false);
        t.setColour(colour::kGreen);
        t.clear();
        t.put(std::string(80, 'a'));
        t.put("b");  // the terminal behind a pipe wraps by itself
        t.endLine(false);
        t.eraseCell(4, true);
        t.flush();
        EXPECT_EQ(io.output(), "\x1b[0;93;40m\u2554\u2550 Hi\u03b1\r\n\x1b[0;32;40m\x1b[2J\x1b[H" +
                                   std::string(80, 'a') + "b\r\n\x1b[A\x1b[5G \x1b[5G");
        t.restore();
        EXPECT_EQ(io.output(), "\x1b[0m");
        t.restore();
        EXPECT_EQ(io.output(), "");  // nothing more to give back
    }
    EXPECT_EQ(io.output(), "");
}

TEST(WindowsRedirected, NoColourSendsNoColourSequence) {
    Redirected io;
    _putenv("NO_COLOR=yes");
    {
        WindowsTerminal t;
        t.setColour(colour::kYellow);
        t.put("Hi");
        t.endLine(false);
        t.clear();
        t.restore();
        EXPECT_EQ(io.output(), "Hi\r\n\x1b[2J\x1b[H");
    }
    _putenv("NO_COLOR=");
}

TEST(WindowsRedirected, BytesInBecomeKeysAsOnPosix) {
    Redirected io;
    WindowsTerminal t;
    io.type("y\x1b[A\x1bOP\x1b[21~\r\nq");
    std::vector<Key> keys;
    for (int i = 0; i < 6; ++i) keys.push_back(*t.readKey(true));
    EXPECT_EQ(keys, (std::vector<Key>{ch('y'), ext(72), ext(59), ext(68), ch(13), ch('q')}));

    // Nothing waiting: at once, without a key.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(t.readKey(false), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);

    // A lone Escape is told from a sequence by its quiet time, though a
    // pipe cannot be waited on with a time limit.
    io.type("\x1b");
    EXPECT_EQ(t.readKey(true), ch(27));

    io.closeInput();
    EXPECT_EQ(t.readKey(true), Key::endOfInput());
    EXPECT_EQ(t.readKey(false), Key::endOfInput());
}

TEST(WindowsRedirected, KeysTypedAheadStayInThePipe) {
    Redirected io;
    WindowsTerminal t;
    io.type("ab\r");
    EXPECT_EQ(t.readKey(true), ch('a'));
    EXPECT_EQ(io.inputLeft(), 2u) << "keys beyond the one asked for must stay for the next program";
}

TEST(WindowsRedirected, AClosedOutputEndsTheNextQuestion) {
    Redirected io;
    WindowsTerminal t;
    io.type("y");
    io.closeOutputReader();
    t.put("question");
    EXPECT_EQ(t.readKey(true), Key::endOfInput());
}

// ---- a real console, when there is one ----

namespace {

// A screen buffer of its own as standard output, and the console's input
// buffer, emptied, as standard input.
class ConsoleScreen {
public:
    explicit ConsoleScreen(SHORT width) {
        in_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        DWORD mode = 0;
        if (in_ == INVALID_HANDLE_VALUE || !GetConsoleMode(in_, &mode)) return;
        out_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (out_ == INVALID_HANDLE_VALUE || !GetConsoleMode(out_, &mode)) return;
        SetConsoleScreenBufferSize(out_, COORD{width, 60});
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(out_, &info) || info.dwSize.X != width) return;
        FlushConsoleInputBuffer(in_);
        oldIn_ = GetStdHandle(STD_INPUT_HANDLE);
        oldOut_ = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_INPUT_HANDLE, in_);
        SetStdHandle(STD_OUTPUT_HANDLE, out_);
        ready_ = true;
    }
    ~ConsoleScreen() {
        if (ready_) {
            FlushConsoleInputBuffer(in_);
            SetStdHandle(STD_INPUT_HANDLE, oldIn_);
            SetStdHandle(STD_OUTPUT_HANDLE, oldOut_);
        }
        if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
        if (in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
    }
    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    bool ready() const { return ready_; }
    HANDLE in() const { return in_; }
    HANDLE out() const { return out_; }

    std::u16string row(SHORT r, DWORD width = 80) const {
        std::u16string cells(width, u' ');
        DWORD n = 0;
        ReadConsoleOutputCharacterW(out_, reinterpret_cast<wchar_t*>(cells.data()), width, COORD{0, r}, &n);
        cells.resize(n);
        while (!cells.empty() && cells.back() == u' ') cells.pop_back();
        return cells;
    }
    WORD attribute(SHORT r, SHORT c) const {
        WORD a = 0;
        DWORD n = 0;
        ReadConsoleOutputAttribute(out_, &a, 1, COORD{c, r}, &n);
        return a;
    }
    COORD cursor() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(out_, &info);
        return info.dwCursorPosition;
    }
    void press(std::uint16_t virtualKey, std::uint16_t scanCode, char16_t character, DWORD controlKeys = 0,
               bool keyDown = true) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = keyDown ? TRUE : FALSE;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = virtualKey;
        r.Event.KeyEvent.wVirtualScanCode = scanCode;
        r.Event.KeyEvent.uChar.UnicodeChar = static_cast<wchar_t>(character);
        r.Event.KeyEvent.dwControlKeyState = controlKeys;
        DWORD n = 0;
        WriteConsoleInputW(in_, &r, 1, &n);
    }
    DWORD eventsWaiting() const {
        DWORD n = 0;
        GetNumberOfConsoleInputEvents(in_, &n);
        return n;
    }

private:
    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    HANDLE oldIn_ = nullptr, oldOut_ = nullptr;
    bool ready_ = false;
};

// Where a console is expected (TELV_EXPECT_CONSOLE), its absence fails.
bool consoleExpected() {
    char value[8];
    return GetEnvironmentVariableA("TELV_EXPECT_CONSOLE", value, sizeof value) > 0;
}

#define NEED_CONSOLE(screen)                                                                     \
    do {                                                                                         \
        if (!(screen).ready()) {                                                                 \
            if (consoleExpected()) FAIL() << "no console, though one was expected";              \
            GTEST_SKIP() << "no console (wine without a terminal): the console path is not run"; \
        }                                                                                        \
    } while (false)

struct Look {
    bool sequences;  // colours as sequences where the console takes them, or its attributes
    SHORT width;
};

std::string nameOf(const Look& look) {
    return std::string(look.sequences ? "Sequences" : "Attributes") + std::to_string(look.width);
}
void PrintTo(const Look& look, std::ostream* out) { *out << nameOf(look); }

class WindowsConsoleLook : public ::testing::TestWithParam<Look> {};

INSTANTIATE_TEST_SUITE_P(Windows, WindowsConsoleLook,
                         ::testing::Values(Look{true, 80}, Look{false, 80}, Look{true, 120}, Look{false, 120}),
                         [](const auto& p) { return nameOf(p.param); });

}  // namespace

TEST_P(WindowsConsoleLook, GlyphsColoursAndRowsOf80) {
    ConsoleScreen screen(GetParam().width);
    NEED_CONSOLE(screen);
    const UINT codePage = GetConsoleOutputCP();
    {
        WindowsTerminal t(GetParam().sequences);
        ASSERT_TRUE(t.outputIsConsole());
        if (!GetParam().sequences) {
            EXPECT_FALSE(t.usesVirtualTerminal());
        }
        t.setColour(colour::kGreen);
        t.clear();
        t.setColour(colour::kYellow);
        t.put("\xC9\xCD Hi\xE0\xFE");
        t.endLine(false);
        t.setColour(colour::kRed);
        t.put(std::string(80, 'a'));  // a full row
        t.put("b");                   // wraps to the next, no empty row between
        t.endLine(false);
        t.put(std::string(80, 'c'));
        t.endLine(true);  // a full row ended: one row down, not two
        t.put("d");
        t.flush();

        EXPECT_EQ(screen.row(0), u"\u2554\u2550 Hi\u03b1\u25a0");
        EXPECT_EQ(screen.attribute(0, 0), colour::kYellow);
        EXPECT_EQ(screen.row(1, GetParam().width), std::u16string(80, u'a'));
        EXPECT_EQ(screen.attribute(1, 79), colour::kRed);
        EXPECT_EQ(screen.row(2), u"b");
        EXPECT_EQ(screen.row(3, GetParam().width), std::u16string(80, u'c'));
        EXPECT_EQ(screen.row(4), u"d");
        EXPECT_EQ(screen.cursor().X, 1);
        EXPECT_EQ(screen.cursor().Y, 4);
        EXPECT_TRUE(!t.atRowStart());
    }
    EXPECT_EQ(GetConsoleOutputCP(), codePage) << "the code page is the console's, and stays as found";
}

TEST_P(WindowsConsoleLook, EraseTakesBackACellAlsoAcrossTheRowsEnd) {
    ConsoleScreen screen(GetParam().width);
    NEED_CONSOLE(screen);
    WindowsTerminal t(GetParam().sequences);
    t.clear();
    Console console(t);
    console.printText("abc");
    t.eraseCell(2, false);
    t.put("Z");
    console.printLine();
    t.put(std::string(80, 'x'));
    t.put("y");
    t.eraseCell(0, false);
    t.eraseCell(79, true);
    t.put("W");
    t.flush();
    EXPECT_EQ(screen.row(0), u"abZ");
    EXPECT_EQ(screen.row(1, GetParam().width), std::u16string(79, u'x') + u"W");
    EXPECT_EQ(screen.row(2), u"");
}

TEST(WindowsConsole, ModesTakenForTheRunAndGivenBack) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    DWORD inBefore = 0, outBefore = 0;
    GetConsoleMode(screen.in(), &inBefore);
    GetConsoleMode(screen.out(), &outBefore);
    const WORD attributesBefore = screen.attribute(0, 0);
    {
        WindowsTerminal t(false);
        DWORD in = 0;
        GetConsoleMode(screen.in(), &in);
        EXPECT_EQ(in & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u) << "keys one by one, without echo";
        EXPECT_NE(in & ENABLE_PROCESSED_INPUT, 0u) << "Ctrl+C stays an event the guard handles";
        t.setColour(colour::kRed);
        t.put("r");
        t.restore();
        DWORD after = 0;
        GetConsoleMode(screen.in(), &after);
        EXPECT_EQ(after, inBefore);
        GetConsoleMode(screen.out(), &after);
        EXPECT_EQ(after, outBefore);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(screen.out(), &info);
        EXPECT_EQ(info.wAttributes, attributesBefore);

        // Used again after a restore, it takes the console again ...
        t.put("s");
        screen.press('Y', 0x15, u'y');
        EXPECT_EQ(t.readKey(true), ch('y'));
        GetConsoleMode(screen.in(), &in);
        EXPECT_EQ(in & ENABLE_LINE_INPUT, 0u);
    }
    // ... and gives it back at its end.
    DWORD after = 0;
    GetConsoleMode(screen.in(), &after);
    EXPECT_EQ(after, inBefore);
    GetConsoleMode(screen.out(), &after);
    EXPECT_EQ(after, outBefore);
}

TEST(WindowsConsole, KeyEventsBecomeKeysAndTypeAheadStaysInTheBuffer) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    WindowsTerminal t;
    ASSERT_TRUE(t.inputIsConsole());
    screen.press(0x10, 0x2A, 0, SHIFT_PRESSED);  // Shift alone
    screen.press('Y', 0x15, u'Y', SHIFT_PRESSED);
    screen.press('Y', 0x15, u'Y', SHIFT_PRESSED, false);
    screen.press(0x10, 0x2A, 0, 0, false);
    screen.press(VK_UP, 0x48, 0, ENHANCED_KEY);
    screen.press(VK_UP, 0x48, 0, ENHANCED_KEY, false);
    screen.press(VK_F10, 0x44, 0);
    screen.press('N', 0x31, u'n');
    EXPECT_EQ(t.readKey(true), ch('Y'));
    EXPECT_EQ(screen.eventsWaiting(), 6u) << "events beyond the key asked for stay for the next program";
    EXPECT_EQ(t.readKey(true), ext(72));
    EXPECT_EQ(t.readKey(false), ext(68));
    EXPECT_EQ(t.readKey(true), ch('n'));
    EXPECT_EQ(t.readKey(false), std::nullopt);
}

TEST(WindowsConsole, AWaitForAKeySleeps) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    WindowsTerminal t;
    auto cpu = [] {
        FILETIME created, exited, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        auto ticks = [](FILETIME f) {
            return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
        };
        return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
    };
    const auto cpuBefore = cpu();
    std::thread typist([&] {
        std::this_thread::sleep_for(700ms);
        screen.press('Q', 0x10, u'q', 0, false);  // a release first: still no key
        std::this_thread::sleep_for(300ms);
        screen.press('Q', 0x10, u'q');
    });
    EXPECT_EQ(t.readKey(true), ch('q'));
    typist.join();
    EXPECT_LT(cpu() - cpuBefore, 300ms) << "the wait for a key must not spin";
}

namespace {

// NO_COLOR for one test: set in the C runtime's environment, which the
// backend reads, and in the process's.
class NoColour {
public:
    explicit NoColour(const char* value) { set(value); }
    ~NoColour() { set(""); }
    NoColour(const NoColour&) = delete;
    NoColour& operator=(const NoColour&) = delete;

private:
    static void set(const char* value) { _putenv((std::string("NO_COLOR=") + value).c_str()); }
};

void sizeEvent(const ConsoleScreen& screen, SHORT columns, SHORT rows) {
    INPUT_RECORD r{};
    r.EventType = WINDOW_BUFFER_SIZE_EVENT;
    r.Event.WindowBufferSizeEvent.dwSize = COORD{columns, rows};
    DWORD n = 0;
    WriteConsoleInputW(screen.in(), &r, 1, &n);
}

// The window of the screen buffer made `columns` x `rows`.
bool resizeWindow(const ConsoleScreen& screen, SHORT columns, SHORT rows) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen.out(), &info);
    if (columns > info.dwSize.X || rows > info.dwSize.Y) {
        SetConsoleScreenBufferSize(screen.out(),
                                   COORD{std::max(columns, info.dwSize.X), std::max(rows, info.dwSize.Y)});
    }
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    if (!SetConsoleWindowInfo(screen.out(), TRUE, &window)) return false;
    GetConsoleScreenBufferInfo(screen.out(), &info);
    return info.srWindow.Right - info.srWindow.Left + 1 == columns &&
           info.srWindow.Bottom - info.srWindow.Top + 1 == rows;
}

}  // namespace

// A window too small: the note, size events asked for while it waits, and
// the wait over once the window is large enough.
TEST(WindowsConsole, ASmallWindowIsNamedAndWaitedOn) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    if (!resizeWindow(screen, 60, 20)) GTEST_SKIP() << "this console cannot make its window 60 x 20";
    WindowsTerminal t(false);
    t.clear();
    ASSERT_EQ(t.windowSize(), (WindowSize{60, 20}));
    Console console(t);
    DWORD modeDuring = 0;
    std::thread player([&] {
        std::this_thread::sleep_for(300ms);
        GetConsoleMode(screen.in(), &modeDuring);
        screen.press('S', 0x1F, u's');  // not an answer here
        std::this_thread::sleep_for(100ms);
        resizeWindow(screen, 70, 22);
        sizeEvent(screen, 80, 60);
        std::this_thread::sleep_for(300ms);
        resizeWindow(screen, 80, 25);
        sizeEvent(screen, 80, 60);
    });
    EXPECT_TRUE(waitForLargeEnoughWindow(console, "TELVORA.EXE"));
    player.join();
    t.flush();
    EXPECT_NE(modeDuring & ENABLE_WINDOW_INPUT, 0u) << "no size events asked for while waiting";
    // After the wait a change of the window is no longer the wait's: it
    // comes as Resized to whatever question is asked.
    ASSERT_TRUE(resizeWindow(screen, 80, 30));
    sizeEvent(screen, 80, 60);
    EXPECT_EQ(t.readKey(true), Key::resized());
    // The size events are the run's own: given back with the console.
    t.restore();
    DWORD after = 0;
    GetConsoleMode(screen.in(), &after);
    EXPECT_EQ(after & ENABLE_WINDOW_INPUT, 0u) << "size events still asked for after the restore";
    EXPECT_EQ(screen.row(0), u" TELVORA.EXE needs a window");
    EXPECT_EQ(screen.row(2), u" Make it larger, or press Q to quit.");
    EXPECT_EQ(screen.attribute(2, 26), colour::kYellow);
    EXPECT_EQ(screen.row(3), u" This window is 70 x 22.");
    EXPECT_EQ(screen.cursor().Y, 4);
    EXPECT_EQ(screen.cursor().X, 0);
}

// A window that changes inside a taller buffer (conhost with a buffer of
// many rows) sends no size event: the wait sees the larger window all the
// same, and ends.
TEST(WindowsConsole, TheWaitEndsWhenTheWindowGrowsWithoutASizeEvent) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    if (!resizeWindow(screen, 60, 20)) GTEST_SKIP() << "this console cannot make its window 60 x 20";
    FlushConsoleInputBuffer(screen.in());
    WindowsTerminal t(false);
    Console console(t);
    std::thread player([&] {
        std::this_thread::sleep_for(300ms);
        resizeWindow(screen, 80, 25);  // inside the buffer of 80 x 60
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitForLargeEnoughWindow(console, "TELVORA.EXE"));
    player.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s) << "the larger window was not seen";
}

// Mid-run, a key wait that wakes for anything (here a key's release) looks
// at the window, and a changed one comes as Resized before the next key.
TEST(WindowsConsole, AWindowChangedMidRunIsReadAsResized) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    if (!resizeWindow(screen, 80, 25)) GTEST_SKIP() << "this console cannot make its window 80 x 25";
    FlushConsoleInputBuffer(screen.in());
    WindowsTerminal t(false);
    screen.press('Y', 0x15, u'y');
    EXPECT_EQ(t.readKey(true), ch('y'));
    // Taller inside the buffer of 80 x 60: no size event.
    if (!resizeWindow(screen, 80, 30)) GTEST_SKIP() << "this console cannot make its window 80 x 30";
    screen.press('Y', 0x15, u'y', 0, false);
    screen.press('N', 0x31, u'n');
    EXPECT_EQ(t.readKey(true), Key::resized());
    EXPECT_EQ(t.readKey(true), ch('n'));
}

TEST(WindowsConsole, QAtTheNoteEndsTheWait) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    if (!resizeWindow(screen, 60, 20)) GTEST_SKIP() << "this console cannot make its window 60 x 20";
    WindowsTerminal t;
    Console console(t);
    screen.press('Y', 0x15, u'y');
    screen.press('Q', 0x10, u'Q', SHIFT_PRESSED);
    EXPECT_FALSE(waitForLargeEnoughWindow(console, "TELVXFR.CCT"));
}

TEST(WindowsConsole, NoColourChangesNoAttribute) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    const NoColour none("1");
    const WORD found = 0x1E;  // yellow on blue, as a player may have set the console
    SetConsoleTextAttribute(screen.out(), found);
    {
        WindowsTerminal t(false);
        t.setColour(colour::kGreen);
        t.clear();
        t.setColour(colour::kRed);
        t.put("red");
        t.eraseCell(1, false);
        t.flush();
        EXPECT_EQ(screen.row(0), u"r d");
        for (SHORT c = 0; c < 5; ++c) EXPECT_EQ(screen.attribute(0, c), found) << "column " << c;
        EXPECT_EQ(screen.attribute(10, 40), found) << "the cleared screen";
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(screen.out(), &info);
        EXPECT_EQ(info.wAttributes, found);
    }
    SetConsoleTextAttribute(screen.out(), 7);
}

#endif  // _WIN32

#ifdef _WIN32
namespace {

std::wstring besideTheTests(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

HANDLE inheritableCopy(HANDLE h) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

BOOL WINAPI keepTheTestsRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// Starts `program` on the screen's buffer and the console's input.
HANDLE startOn(const ConsoleScreen& screen, const std::wstring& program, const std::wstring& arguments) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritableCopy(screen.in());
    startup.hStdOutput = inheritableCopy(screen.out());
    startup.hStdError = startup.hStdOutput;
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    if (!started) return nullptr;
    CloseHandle(child.hThread);
    return child.hProcess;
}

struct Ended {
    bool ended = false;
    DWORD status = 0;
};

// Ctrl+C to every process of the console, the tests excepted; then the
// child's end.
Ended interrupt(HANDLE child) {
    SetConsoleCtrlHandler(keepTheTestsRunning, TRUE);
    Ended e;
    if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) e.ended = WaitForSingleObject(child, 10000) == WAIT_OBJECT_0;
    if (!e.ended) TerminateProcess(child, 99);
    GetExitCodeProcess(child, &e.status);
    CloseHandle(child);
    Sleep(100);  // the tests' own handler has had its event
    SetConsoleCtrlHandler(keepTheTestsRunning, FALSE);
    return e;
}

bool waitForFile(const std::filesystem::path& path) {
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(path)) return true;
        Sleep(50);
    }
    return false;
}

void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

}  // namespace

// --help and a usage error on a console: the text written there, the
// console's modes and colours as they were, the status.
TEST(WindowsConsole, TheCommandLineIsAnsweredWithoutTakingTheConsole) {
    struct Case {
        const wchar_t* arguments;
        DWORD status;
        const char16_t* firstRow;
    };
    const Case cases[] = {
        {L"--help", 0, u" Usage: TELVORA.EXE [--help | --version | --restore NN] [FOLDER]"},
        {L"--bogus", 2, u" TELVORA.EXE: unknown option \"--bogus\""},
    };
    for (const Case& c : cases) {
        ConsoleScreen screen(80);
        NEED_CONSOLE(screen);
        DWORD inBefore = 0, outBefore = 0;
        GetConsoleMode(screen.in(), &inBefore);
        GetConsoleMode(screen.out(), &outBefore);
        const WORD attributesBefore = screen.attribute(0, 0);
        const HANDLE child = startOn(screen, besideTheTests(L"TELVORA.EXE"), c.arguments);
        ASSERT_NE(child, nullptr);
        const bool ended = WaitForSingleObject(child, 10000) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(child, 99);
        DWORD status = 0;
        GetExitCodeProcess(child, &status);
        CloseHandle(child);
        ASSERT_TRUE(ended);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(screen.row(0), c.firstRow);
        DWORD mode = 0;
        GetConsoleMode(screen.in(), &mode);
        EXPECT_EQ(mode, inBefore);
        GetConsoleMode(screen.out(), &mode);
        EXPECT_EQ(mode, outBefore);
        EXPECT_EQ(screen.attribute(0, 0), attributesBefore);
    }
}

// Ctrl+C while the selector waits for a key: the console's modes are put
// back and the program ends as Ctrl+C ends a program.
TEST(WindowsConsole, CtrlCGivesTheConsoleBack) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    DWORD inBefore = 0;
    GetConsoleMode(screen.in(), &inBefore);
    ASSERT_NE(inBefore & ENABLE_LINE_INPUT, 0u) << "the test needs a console in line mode to begin with";

    const HANDLE child = startOn(screen, besideTheTests(L"TELVORA.EXE"), L"");
    ASSERT_NE(child, nullptr);
    // Waiting for a key: it has taken the console's input.
    DWORD mode = inBefore;
    for (int i = 0; i < 200 && (mode & ENABLE_LINE_INPUT) != 0; ++i) {
        Sleep(50);
        GetConsoleMode(screen.in(), &mode);
    }
    EXPECT_EQ(mode & ENABLE_LINE_INPUT, 0u) << "the selector did not take the console";
    Sleep(200);
    // As at a question: the cursor after its text.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen.out(), &info);
    SetConsoleCursorPosition(screen.out(), COORD{30, info.dwCursorPosition.Y});

    const Ended e = interrupt(child);
    ASSERT_TRUE(e.ended) << "Ctrl+C did not end the program";
    EXPECT_EQ(e.status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    GetConsoleMode(screen.in(), &mode);
    EXPECT_EQ(mode, inBefore) << "the console's input modes were not put back";
    EXPECT_EQ(screen.cursor().X, 0) << "the prompt would start after the question";
}

// Ctrl+C during a write step is held back to the step's end, and then ends
// the program with the console given back. The child is this test binary,
// running the step below.
TEST(WindowsConsole, CtrlCWaitsForTheWriteStep) {
    wchar_t childFolder[MAX_PATH];
    if (GetEnvironmentVariableW(L"TELV_STEP_CHILD", childFolder, MAX_PATH) > 0) {
        const std::filesystem::path folder(childFolder);
        WindowsTerminal terminal;
        {
            WriteStep step;
            touch(folder / "in-step");
            Sleep(1000);  // the Ctrl+C comes now
            touch(folder / "step-done");
        }
        touch(folder / "after-step");
        return;
    }

    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    TestFolder folder;
    DWORD inBefore = 0;
    GetConsoleMode(screen.in(), &inBefore);
    SetEnvironmentVariableW(L"TELV_STEP_CHILD", folder.path().wstring().c_str());
    const HANDLE child = startOn(screen, besideTheTests(L"unit_tests.exe"),
                                 L"--gtest_filter=WindowsConsole.CtrlCWaitsForTheWriteStep");
    SetEnvironmentVariableW(L"TELV_STEP_CHILD", nullptr);
    ASSERT_NE(child, nullptr);
    if (!waitForFile(folder.path() / "in-step")) TerminateProcess(child, 98);
    const Ended e = interrupt(child);
    ASSERT_TRUE(e.ended) << "Ctrl+C did not end the program";
    EXPECT_EQ(e.status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_TRUE(folder.has("step-done")) << "the step was torn";
    EXPECT_FALSE(folder.has("after-step")) << "the program went on after the step";
    DWORD mode = 0;
    GetConsoleMode(screen.in(), &mode);
    EXPECT_EQ(mode, inBefore) << "the console's input modes were not put back";
}
namespace {

DWORD childNamed(DWORD parent, const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && lstrcmpiW(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

// The transfer program killed while it holds the console raw: the selector
// that waited for it puts the console back as it found it, and ends with the
// status the transfer program ended with.
TEST(WindowsConsole, AKilledChildLeavesTheConsoleAsFound) {
    ConsoleScreen screen(80);
    NEED_CONSOLE(screen);
    TestFolder folder;
    folder.write("Career00.sve", builder::build({}));
    folder.write("Career01.sve", builder::build({}));
    DWORD inBefore = 0;
    GetConsoleMode(screen.in(), &inBefore);

    const HANDLE selector = startOn(screen, besideTheTests(L"TELVORA.EXE"), L"");
    ASSERT_NE(selector, nullptr);
    screen.press('S', 0x1F, u's');
    DWORD transfer = 0;
    for (int i = 0; i < 200 && transfer == 0; ++i) {
        Sleep(50);
        transfer = childNamed(GetProcessId(selector), L"TELVXFR.CCT");
    }
    DWORD mode = inBefore;
    for (int i = 0; i < 100 && (mode & ENABLE_LINE_INPUT) != 0; ++i) {
        Sleep(50);
        GetConsoleMode(screen.in(), &mode);
    }
    if (transfer != 0) {
        const HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, transfer);
        TerminateProcess(h, 7);
        WaitForSingleObject(h, 5000);
        CloseHandle(h);
    }
    const bool ended = WaitForSingleObject(selector, 10000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(selector, 99);
    DWORD status = 0;
    GetExitCodeProcess(selector, &status);
    CloseHandle(selector);
    ASSERT_NE(transfer, 0u) << "the selector did not start the transfer program";
    EXPECT_EQ(mode & ENABLE_LINE_INPUT, 0u) << "the transfer program did not take the console";
    ASSERT_TRUE(ended);
    EXPECT_EQ(status, 7u);
    GetConsoleMode(screen.in(), &mode);
    EXPECT_EQ(mode, inBefore) << "the console's input modes were not put back";
}
#endif  // _WIN32
