#include "win32_keys.h"

#include "cp437.h"
#include "key_decoder.h"

namespace win32 {
namespace {

bool typesNothingAlone(std::uint16_t key) {
    switch (key) {
        case vk::kShift:
        case vk::kControl:
        case vk::kMenu:
        case vk::kCapital:
        case vk::kNumLock:
        case vk::kScroll:
        case vk::kLeftWin:
        case vk::kRightWin:
        case vk::kApps:
        case vk::kPause:
        case 0:  // no key at all (an event made up by some other program)
            return true;
        default: return key >= vk::kLeftShift && key <= vk::kRightMenu;
    }
}

// A key of the numeric keypad that stands for a digit (with Num Lock on or
// off): typed with Alt held, it is part of a character code.
bool isKeypadDigit(const KeyEvent& e) {
    if (e.virtualKey >= vk::kNumpad0 && e.virtualKey <= vk::kNumpad0 + 9) return true;
    if (e.controlKeys & control::kEnhanced) return false;  // the grey block
    switch (e.virtualKey) {
        case vk::kInsert:
        case vk::kEnd:
        case vk::kDown:
        case vk::kNext:
        case vk::kLeft:
        case vk::kClear:
        case vk::kRight:
        case vk::kHome:
        case vk::kUp:
        case vk::kPrior: return true;
        default: return false;
    }
}

// The scan code of the PC keyboard the key is known by. The keys that have
// one of their own in the extended codes are named by their virtual key, so
// that the grey block and the keypad, and keyboards that report odd scan
// codes, all give the same; the others keep the scan code reported.
unsigned char pcScanCode(const KeyEvent& e) {
    switch (e.virtualKey) {
        case vk::kUp: return scan::kUp;
        case vk::kDown: return scan::kDown;
        case vk::kLeft: return scan::kLeft;
        case vk::kRight: return scan::kRight;
        case vk::kHome: return scan::kHome;
        case vk::kEnd: return scan::kEnd;
        case vk::kPrior: return scan::kPageUp;
        case vk::kNext: return scan::kPageDown;
        case vk::kInsert: return scan::kInsert;
        case vk::kDelete: return scan::kDelete;
        case vk::kClear: return 76;  // the keypad's 5 without Num Lock
        case vk::kF1 + 10: return scan::kF11;
        case vk::kF1 + 11: return scan::kF12;
        default: break;
    }
    if (e.virtualKey >= vk::kF1 && e.virtualKey < vk::kF1 + 10) {
        return static_cast<unsigned char>(scan::kF1 + (e.virtualKey - vk::kF1));
    }
    // Make codes of the PC keyboard are below 0x80; anything else is no
    // code a program of that keyboard knows.
    if (e.scanCode > 0 && e.scanCode < 0x80) return static_cast<unsigned char>(e.scanCode);
    return scan::kUnknown;
}

std::optional<Key> keyOfEvent(const KeyEvent& e) {
    if (!e.keyDown) {
        // The character built from keypad digits with Alt held comes with
        // the release of Alt; every other release is no key.
        if (e.virtualKey == vk::kMenu && e.character != 0) {
            if (const auto byte = cp437OfTyped(e.character)) return keyOfTypedByte(*byte);
        }
        return std::nullopt;
    }
    if (typesNothingAlone(e.virtualKey) && e.character == 0) return std::nullopt;

    const bool alt = (e.controlKeys & (control::kLeftAlt | control::kRightAlt)) != 0;
    const bool ctrl = (e.controlKeys & (control::kLeftCtrl | control::kRightCtrl)) != 0;
    if (alt && !ctrl) {
        if (isKeypadDigit(e)) return std::nullopt;  // a character code being typed
        return Key::extended(pcScanCode(e));
    }
    if (e.character != 0) {
        if (const auto byte = cp437OfTyped(e.character)) return keyOfTypedByte(*byte);
        return std::nullopt;
    }
    return Key::extended(pcScanCode(e));
}

}  // namespace

std::optional<unsigned char> cp437OfTyped(char16_t character) {
    if (character < 0x80) return static_cast<unsigned char>(character);
    // A surrogate is half of a character that code page 437 has not got.
    if (character >= 0xD800 && character <= 0xDFFF) return std::nullopt;
    const int byte = unicodeToCp437(static_cast<char32_t>(character));
    // The glyphs of the control codes (a typed smiley) are not those codes.
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    return static_cast<unsigned char>(byte);
}

std::vector<Key> keysOfEvent(const KeyEvent& event) {
    const std::optional<Key> key = keyOfEvent(event);
    if (!key) return {};
    const std::size_t times = event.repeatCount == 0 ? 1 : event.repeatCount;
    return std::vector<Key>(times, *key);
}

}  // namespace win32
