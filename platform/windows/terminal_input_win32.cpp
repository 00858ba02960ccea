// The console's input: key events read one at a time and translated by
// win32_keys, or bytes through the key decoder from a file or a pipe; the
// window's size and its watch.
#include "console_guard_win32.h"
#include "terminal_win32.h"
#include "win32_keys.h"

using win32::Locked;

std::optional<Key> WindowsTerminal::readKey(bool wait) {
    if (wait) {
        flush();
        if (outputBroken_) return Key::endOfInput();
    }
    return inputIsConsole_ ? readConsoleKey(wait) : readByteKey(wait);
}

std::optional<Key> WindowsTerminal::readConsoleKey(bool wait) {
    takeInput();
    for (;;) {
        if (!keys_.empty()) {
            const Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (inputEnded_) return Key::endOfInput();
        if (wait) {
            // The window is looked at on every wake, whatever woke it: a
            // console whose window changes inside a taller buffer sends no
            // size event.
            if (windowChanged()) return Key::resized();
            // Sleeps until an event comes, key or not. While the window is
            // watched, it also wakes now and then to look at it.
            const DWORD woken = WaitForSingleObject(in_, watchingWindow_ ? 1000 : INFINITE);
            if (woken == WAIT_TIMEOUT && watchingWindow_) continue;
            if (woken != WAIT_OBJECT_0) {
                inputEnded_ = true;
                continue;
            }
        } else {
            DWORD waiting = 0;
            if (!GetNumberOfConsoleInputEvents(in_, &waiting)) {
                inputEnded_ = true;
                continue;
            }
            if (waiting == 0) return std::nullopt;
        }
        // One event at a time: keys typed ahead beyond the one asked for
        // stay in the console's buffer, where the program started next
        // finds them.
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in_, &record, 1, &got)) {
            inputEnded_ = true;
            continue;
        }
        // The event tells the buffer's size, not the window's: the window is
        // looked at, and a size already told of is not told again.
        if (got == 1 && record.EventType == WINDOW_BUFFER_SIZE_EVENT && wait && windowChanged()) return Key::resized();
        if (got == 0 || record.EventType != KEY_EVENT) continue;  // focus, menu, mouse: no key
        const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        win32::KeyEvent event;
        event.keyDown = k.bKeyDown != FALSE;
        event.repeatCount = k.wRepeatCount;
        event.virtualKey = k.wVirtualKeyCode;
        event.scanCode = k.wVirtualScanCode;
        event.character = static_cast<char16_t>(k.uChar.UnicodeChar);
        event.controlKeys = k.dwControlKeyState;
        for (const Key& key : win32::keysOfEvent(event)) keys_.push_back(key);
    }
}

std::optional<Key> WindowsTerminal::readByteKey(bool wait) {
    using Clock = KeyDecoder::Clock;
    for (;;) {
        decoder_.tick(Clock::now());
        if (std::optional<Key> key = decoder_.next()) return key;
        if (inputEnded_) return Key::endOfInput();

        const std::optional<Clock::time_point> deadline = decoder_.deadline();
        if (inputIsPipe_ && (!wait || deadline)) {
            // An anonymous pipe cannot be waited on with a time limit: look
            // whether a byte is there, and while a lone Escape is being told
            // from a sequence (50 ms at most), look again shortly.
            DWORD available = 0;
            if (!PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr)) {
                inputEnded_ = true;  // the writer is gone and nothing is left
                decoder_.finish();
                continue;
            }
            if (available == 0) {
                if (!wait) {
                    decoder_.tick(Clock::now());
                    return decoder_.next();
                }
                Sleep(5);
                continue;
            }
        }

        // One byte at a time, as on POSIX: what is left stays for the
        // program started next, which reads the same handle.
        unsigned char read = 0;
        DWORD got = 0;
        const BOOL ok = ReadFile(in_, &read, 1, &got, nullptr);
        if (ok && got == 1) {
            decoder_.feed(read, Clock::now());
            continue;
        }
        if (ok && got == 0 && inputIsPipe_) continue;  // a write of no bytes
        // The end of a file, a closed pipe, no input at all: it stays so.
        inputEnded_ = true;
        decoder_.finish();
    }
}

bool WindowsTerminal::windowChanged() {
    const std::optional<WindowSize> now = windowSize();
    if (now == shownSize_) return false;
    shownSize_ = now;
    return true;
}

std::optional<WindowSize> WindowsTerminal::windowSize() {
    if (!inputIsConsole_ || !outputIsConsole_) return std::nullopt;
    CONSOLE_SCREEN_BUFFER_INFO info;
    {
        Locked l;
        if (!GetConsoleScreenBufferInfo(out_, &info)) return std::nullopt;
    }
    // The visible window, which may be smaller than the buffer behind it.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns <= 0 || rows <= 0) return std::nullopt;
    return WindowSize{columns, rows};
}

void WindowsTerminal::watchWindowSize(bool on) {
    if (!inputIsConsole_) return;
    // Size events are asked for the whole run (takeInput).
    takeInput();
    watchingWindow_ = on;
}
