// The keys of the Windows console's input events, as the PC keyboard gives
// them. Pure and free of <windows.h>: it builds and is tested on every
// platform, and the Windows backend feeds it what ReadConsoleInputW reports.
//
// What the old console programs read through _getch (a character, or the
// prefix 0 or 0xE0 and a scan code) arrives here as one input event per key
// press and release, with the virtual key, the scan code, the character
// typed and the state of the modifier keys. The translation keeps what the
// rest of the programs expect of a key on every platform:
//   - key-up events give nothing, and neither do Shift, Ctrl, Alt, the
//     Windows and menu keys and the lock keys pressed alone;
//   - a key that types a character is that character as its code page 437
//     byte (Enter 13, Backspace 8, Escape 27, Ctrl+A 1); a character that
//     code page 437 lacks gives nothing; AltGr characters (Ctrl and Alt
//     together, as Windows reports AltGr) are kept;
//   - cursor, editing and function keys, and keys that type nothing, are one
//     extended key with the PC scan code (Up 72, F1 59, F10 68, F11 133, F12
//     134), whether _getch would have given them with the prefix 0xE0 (the
//     grey block, ENHANCED_KEY set) or 0 (the numeric keypad and the
//     function keys), with or without Shift or Ctrl: the same key the
//     terminal decoder gives on POSIX, so that a scan code that equals a
//     letter's code ('H' for Up) never answers a question;
//   - Alt with a key is one extended key with that key's scan code, never
//     the letter typed with it; keypad digits typed with Alt held build a
//     character, which arrives with the release of Alt and is then taken.
// An event the keyboard repeated (repeatCount) gives its keys that often.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "terminal.h"

namespace win32 {

// One key event as KEY_EVENT_RECORD reports it, in plain types.
struct KeyEvent {
    bool keyDown = true;
    std::uint16_t repeatCount = 1;
    std::uint16_t virtualKey = 0;   // wVirtualKeyCode (VK_...)
    std::uint16_t scanCode = 0;     // wVirtualScanCode
    char16_t character = 0;         // uChar.UnicodeChar, 0 for none
    std::uint32_t controlKeys = 0;  // dwControlKeyState
};

// The dwControlKeyState bits the translation reads (the values of
// RIGHT_ALT_PRESSED ... ENHANCED_KEY).
namespace control {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kNumLock = 0x0020;
inline constexpr std::uint32_t kEnhanced = 0x0100;
}  // namespace control

// The virtual keys the translation knows by name (the values of VK_...).
namespace vk {
inline constexpr std::uint16_t kBack = 0x08;
inline constexpr std::uint16_t kTab = 0x09;
inline constexpr std::uint16_t kClear = 0x0C;
inline constexpr std::uint16_t kReturn = 0x0D;
inline constexpr std::uint16_t kShift = 0x10;
inline constexpr std::uint16_t kControl = 0x11;
inline constexpr std::uint16_t kMenu = 0x12;  // Alt
inline constexpr std::uint16_t kPause = 0x13;
inline constexpr std::uint16_t kCapital = 0x14;
inline constexpr std::uint16_t kEscape = 0x1B;
inline constexpr std::uint16_t kPrior = 0x21;  // Page Up
inline constexpr std::uint16_t kNext = 0x22;   // Page Down
inline constexpr std::uint16_t kEnd = 0x23;
inline constexpr std::uint16_t kHome = 0x24;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kUp = 0x26;
inline constexpr std::uint16_t kRight = 0x27;
inline constexpr std::uint16_t kDown = 0x28;
inline constexpr std::uint16_t kInsert = 0x2D;
inline constexpr std::uint16_t kDelete = 0x2E;
inline constexpr std::uint16_t kLeftWin = 0x5B;
inline constexpr std::uint16_t kRightWin = 0x5C;
inline constexpr std::uint16_t kApps = 0x5D;
inline constexpr std::uint16_t kNumpad0 = 0x60;  // ... kNumpad0 + 9
inline constexpr std::uint16_t kF1 = 0x70;       // ... kF1 + 11 is F12
inline constexpr std::uint16_t kNumLock = 0x90;
inline constexpr std::uint16_t kScroll = 0x91;
inline constexpr std::uint16_t kLeftShift = 0xA0;  // ... 0xA5, the right Alt
inline constexpr std::uint16_t kRightMenu = 0xA5;
}  // namespace vk

std::vector<Key> keysOfEvent(const KeyEvent& event);

// The code page 437 byte for a character a key typed: control characters as
// they are, the others by their glyph; nothing for one code page 437 lacks.
std::optional<unsigned char> cp437OfTyped(char16_t character);

}  // namespace win32
