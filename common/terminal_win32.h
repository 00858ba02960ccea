// The real console on Windows: standard input and output, raw key input
// while a program runs, the 16 console colours on black, code page 437
// glyphs written as UTF-16 (so they show whatever the console's code page),
// and blocking key reads from the console's input events.
//
// The console's modes, code pages and colours are saved once per process
// and put back on every way out: the end of the run, a fatal error, Ctrl+C,
// Ctrl+Break and the closing of the window. When a handle is not a console
// (redirected to a file or a pipe) it is worked as plain bytes, as on POSIX:
// UTF-8 glyphs with ANSI colours out, bytes through the key decoder in.
//
// Nothing here includes <windows.h>: the tests of the key translation and
// the rest of the program see only plain types.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "key_decoder.h"
#include "terminal.h"

namespace win32 {

// One key event of the console input as ReadConsoleInputW reports it
// (KEY_EVENT_RECORD), in plain types.
struct KeyEvent {
    bool keyDown = true;
    std::uint16_t repeatCount = 1;
    std::uint16_t virtualKey = 0;   // VK_...
    std::uint16_t scanCode = 0;     // wVirtualScanCode
    char16_t character = 0;         // uChar.UnicodeChar, 0 for none
    std::uint32_t controlKeys = 0;  // dwControlKeyState
};

// The dwControlKeyState bits the translation looks at (the values of
// RIGHT_ALT_PRESSED, ..., ENHANCED_KEY).
namespace control {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kEnhanced = 0x0100;
}  // namespace control

// The keys one input event stands for, as the PC keyboard gives them:
//   - key-up events give none, and so do Shift, Ctrl, Alt, the Windows keys
//     and the lock keys pressed alone;
//   - a key that types a character is that character as its code page 437
//     byte (Enter 13, Backspace 8, Escape 27); one that code page 437 lacks
//     gives none; AltGr characters (Ctrl and Alt together) are kept;
//   - cursor, editing and function keys, and keys that type nothing, are
//     extended keys with their PC scan code (Up 72, F1 59, F11 133, F12 134)
//     whether they came from the grey block (the 0xE0 form) or the numeric
//     keypad (the 0 form), with or without Shift or Ctrl, so that a scan
//     code that equals a letter's code never answers a question as a letter;
//   - Alt with a key is one extended key with that key's scan code, never
//     the letter typed with it;
//   - the release of Alt after a character was typed as Alt + keypad digits
//     is that character.
// An event repeated by the keyboard (repeatCount) gives its keys that often.
std::vector<Key> keysOfEvent(const KeyEvent& event);

// The code page 437 byte for a character a key typed; nothing for one that
// code page 437 lacks.
std::optional<unsigned char> cp437OfTyped(char16_t character);

// The ANSI (SGR) sequence of a colour of the 16-colour palette on black.
std::string colourSequence(int colour);

}  // namespace win32

class WindowsTerminal : public Terminal {
public:
    WindowsTerminal();
    ~WindowsTerminal() override;
    WindowsTerminal(const WindowsTerminal&) = delete;
    WindowsTerminal& operator=(const WindowsTerminal&) = delete;

    void clear() override;
    void setColour(int colour) override;
    void put(std::string_view cp437) override;
    void endLine(bool rowWasFull) override;
    void eraseCell(int column, bool previousRow) override;
    std::optional<Key> readKey(bool wait) override;
    void flush() override;

    // Flushes the output and puts the console back as it was found: its
    // modes, code pages and colours. The screen is left as it is. Output may
    // still follow (it is then written in the console's own modes).
    void restore();

    // True when the cursor stands at the start of a row (or the output is
    // not a console, where that cannot be known).
    bool atRowStart();

    bool inputIsConsole() const { return inputIsConsole_; }
    bool outputIsConsole() const { return outputIsConsole_; }
    bool usesVirtualTerminal() const { return vt_; }

private:
    void emitColour();
    void appendText(std::u16string_view text);
    void appendBytes(std::string_view bytes);
    void writeConsole(std::u16string_view text);
    void writeBytes(std::string_view bytes);
    // After output that filled the row to its last column: on to the start
    // of the next row, unless the console already went there.
    void finishFullRow();
    std::optional<Key> readConsoleKey(bool wait);
    std::optional<Key> readByteKey(bool wait);

    void* in_ = nullptr;
    void* out_ = nullptr;
    bool inputIsConsole_ = false;
    bool outputIsConsole_ = false;
    bool inputIsPipe_ = false;
    bool vt_ = false;          // colours and clearing as ANSI sequences
    bool inputEnded_ = false;
    bool outputBroken_ = false;
    bool rowFull_ = false;     // the last output filled the row to its end
    int colour_ = 7;
    int shownColour_ = -1;     // the colour last put in force, -1 before the first
    std::u16string text_;      // pending console output
    std::string bytes_;        // pending byte output
    std::deque<Key> keys_;
    KeyDecoder decoder_;
};

// The console guard's part in a WriteStep: a Ctrl+C, Ctrl+Break or close of
// the window that comes while a step runs is held until its end, and then
// ends the process (the console restored first).
namespace win32 {
void beginWriteStep();
void endWriteStep();
}  // namespace win32
