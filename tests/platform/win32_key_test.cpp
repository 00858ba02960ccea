// The keys of the Windows console's input events. The translation is pure,
// so these run natively as well as in the Windows build under wine.
#include "win32_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "platform_error.h"

namespace {

using win32::KeyEvent;
namespace ctl = win32::control;
namespace vk = win32::vk;

Key ch(unsigned char c) { return Key::character(c); }
Key ext(unsigned char s) { return Key::extended(s); }

KeyEvent down(std::uint16_t virtualKey, std::uint16_t scanCode, char16_t character = 0, std::uint32_t controlKeys = 0) {
    KeyEvent e;
    e.virtualKey = virtualKey;
    e.scanCode = scanCode;
    e.character = character;
    e.controlKeys = controlKeys;
    return e;
}

KeyEvent up(KeyEvent e) {
    e.keyDown = false;
    return e;
}

std::string show(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) {
        if (!s.empty()) s += ' ';
        s += (k.kind == Key::Kind::Extended ? "ext:" : "ch:") + std::to_string(k.code);
    }
    return s;
}

struct Case {
    const char* name;
    KeyEvent event;
    std::vector<Key> keys;
};

// Each extended key as _getch gave it (prefix 0xE0 for the grey block, 0 for
// the keypad and the function keys) and the one key it is here.
const std::vector<Case> kCases = {
    // ordinary characters
    {"letter", down('Y', 0x15, u'y'), {ch('y')}},
    {"shifted letter", down('N', 0x31, u'N', ctl::kShift), {ch('N')}},
    {"digit", down('5', 0x06, u'5'), {ch('5')}},
    {"Enter", down(vk::kReturn, 0x1C, u'\r'), {ch(13)}},
    {"keypad Enter (0xE0 form)", down(vk::kReturn, 0x1C, u'\r', ctl::kEnhanced), {ch(13)}},
    {"Backspace", down(vk::kBack, 0x0E, u'\b'), {ch(8)}},
    // The console's other bytes for these keys are the same Enter and Backspace.
    {"Ctrl+Enter (LF) is Enter", down(vk::kReturn, 0x1C, u'\n', ctl::kLeftCtrl), {ch(13)}},
    {"Ctrl+Backspace (DEL) is Backspace", down(vk::kBack, 0x0E, u'\x7f', ctl::kLeftCtrl), {ch(8)}},
    {"Escape", down(vk::kEscape, 0x01, u'\x1b'), {ch(27)}},
    {"Ctrl+A", down('A', 0x1E, u'\x01', ctl::kLeftCtrl), {ch(1)}},
    // With line input off the console does not pause on Ctrl+S: it arrives
    // as the byte 19, which no question takes, as on POSIX without IXON.
    {"Ctrl+S a key, not a pause", down('S', 0x1F, u'\x13', ctl::kLeftCtrl), {ch(19)}},
    {"code page 437 letter", down(0xDE, 0x28, u'\u00e4'), {ch(0x84)}},  // a umlaut
    {"AltGr character kept", down('Q', 0x10, u'@', ctl::kRightAlt | ctl::kLeftCtrl), {ch('@')}},
    {"a character code page 437 lacks", down('E', 0x12, u'\u20ac', ctl::kRightAlt | ctl::kLeftCtrl), {}},
    {"half of a surrogate pair", down(0xE7, 0, u'\xd83d'), {}},
    // 0xE0 prefix: the grey block
    {"grey Up", down(vk::kUp, 0x48, 0, ctl::kEnhanced), {ext(72)}},
    {"grey Down", down(vk::kDown, 0x50, 0, ctl::kEnhanced), {ext(80)}},
    {"grey Left", down(vk::kLeft, 0x4B, 0, ctl::kEnhanced), {ext(75)}},
    {"grey Right", down(vk::kRight, 0x4D, 0, ctl::kEnhanced), {ext(77)}},
    {"grey Home", down(vk::kHome, 0x47, 0, ctl::kEnhanced), {ext(71)}},
    {"grey End", down(vk::kEnd, 0x4F, 0, ctl::kEnhanced), {ext(79)}},
    {"grey Page Up", down(vk::kPrior, 0x49, 0, ctl::kEnhanced), {ext(73)}},
    {"grey Page Down", down(vk::kNext, 0x51, 0, ctl::kEnhanced), {ext(81)}},
    {"grey Insert", down(vk::kInsert, 0x52, 0, ctl::kEnhanced), {ext(82)}},
    {"grey Delete", down(vk::kDelete, 0x53, 0, ctl::kEnhanced), {ext(83)}},
    {"Ctrl+grey Right keeps the key", down(vk::kRight, 0x4D, 0, ctl::kEnhanced | ctl::kLeftCtrl), {ext(77)}},
    {"Shift+grey Up keeps the key", down(vk::kUp, 0x48, 0, ctl::kEnhanced | ctl::kShift), {ext(72)}},
    // 0 prefix: the keypad without Num Lock, and the function keys
    {"keypad Up", down(vk::kUp, 0x48), {ext(72)}},
    {"keypad Page Down", down(vk::kNext, 0x51), {ext(81)}},
    {"keypad 5 without Num Lock", down(vk::kClear, 0x4C), {ext(76)}},
    {"F1", down(vk::kF1, 0x3B), {ext(59)}},
    {"F10", down(vk::kF1 + 9, 0x44), {ext(68)}},
    {"F11", down(vk::kF1 + 10, 0x57), {ext(133)}},
    {"F12", down(vk::kF1 + 11, 0x58), {ext(134)}},
    {"Shift+F10 keeps the key", down(vk::kF1 + 9, 0x44, 0, ctl::kShift), {ext(68)}},
    {"a key that types nothing, by its scan code", down(0xFF, 0x56), {ext(0x56)}},
    {"Ctrl+@ as on the PC keyboard", down('2', 0x03, 0, ctl::kLeftCtrl), {ext(3)}},
    {"an odd scan code is the unknown key", down(0xFF, 0x1E5), {ext(0)}},
    // Alt with a key: the key's scan code, never its letter
    {"Alt+X", down('X', 0x2D, u'x', ctl::kLeftAlt), {ext(45)}},
    {"Alt+Y", down('Y', 0x15, u'y', ctl::kLeftAlt), {ext(0x15)}},
    {"Alt+F4", down(vk::kF1 + 3, 0x3E, 0, ctl::kLeftAlt), {ext(62)}},
    {"Alt+grey Up", down(vk::kUp, 0x48, 0, ctl::kEnhanced | ctl::kLeftAlt), {ext(72)}},
    {"Alt+keypad digit builds a code", down(vk::kNumpad0 + 6, 0x4D, 0, ctl::kLeftAlt | ctl::kNumLock), {}},
    {"Alt+keypad without Num Lock too", down(vk::kRight, 0x4D, 0, ctl::kLeftAlt), {}},
    {"release of Alt brings the built character", up(down(vk::kMenu, 0x38, u'\u00e9')), {ch(0x82)}},
    // no key at all
    {"key-up", up(down('Y', 0x15, u'y')), {}},
    {"key-up of an extended key", up(down(vk::kUp, 0x48, 0, ctl::kEnhanced)), {}},
    {"Shift alone", down(vk::kShift, 0x2A, 0, ctl::kShift), {}},
    {"Ctrl alone", down(vk::kControl, 0x1D, 0, ctl::kLeftCtrl), {}},
    {"right Ctrl alone", down(vk::kControl, 0x1D, 0, ctl::kRightCtrl | ctl::kEnhanced), {}},
    {"Alt alone", down(vk::kMenu, 0x38, 0, ctl::kLeftAlt), {}},
    {"left Shift by its own code", down(vk::kLeftShift, 0x2A), {}},
    {"Caps Lock", down(vk::kCapital, 0x3A), {}},
    {"Pause", down(vk::kPause, 0x45), {}},
    {"Num Lock", down(vk::kNumLock, 0x45, 0, ctl::kEnhanced), {}},
    {"Windows key", down(vk::kLeftWin, 0x5B, 0, ctl::kEnhanced), {}},
    {"menu key", down(vk::kApps, 0x5D, 0, ctl::kEnhanced), {}},
    {"an event of no key", down(0, 0), {}},
};

}  // namespace

TEST(Win32Keys, EachEventGivesTheKeysOfThePcKeyboard) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(win32::keysOfEvent(c.event)), show(c.keys));
    }
}

TEST(Win32Keys, ARepeatedEventGivesItsKeyThatOften) {
    KeyEvent e = down(vk::kUp, 0x48, 0, ctl::kEnhanced);
    e.repeatCount = 3;
    EXPECT_EQ(show(win32::keysOfEvent(e)), "ext:72 ext:72 ext:72");
    e.repeatCount = 0;  // said by some consoles for a single press
    EXPECT_EQ(show(win32::keysOfEvent(e)), "ext:72");
    e.keyDown = false;
    e.repeatCount = 5;
    EXPECT_TRUE(win32::keysOfEvent(e).empty());
}

TEST(Win32Keys, TypedCharactersAsCodePage437) {
    EXPECT_EQ(win32::cp437OfTyped(u'A'), 'A');
    EXPECT_EQ(win32::cp437OfTyped(u'\x7f'), 0x7F);  // Ctrl+Backspace
    EXPECT_EQ(win32::cp437OfTyped(u'\u00fc'), 0x81);
    EXPECT_EQ(win32::cp437OfTyped(u'\u00a0'), 0xFF);
    EXPECT_EQ(win32::cp437OfTyped(u'\u263a'), std::nullopt);  // the glyph of byte 1 is not Ctrl+A
    EXPECT_EQ(win32::cp437OfTyped(u'\u2302'), std::nullopt);  // nor that of 127 a Delete
    EXPECT_EQ(win32::cp437OfTyped(u'\u20ac'), std::nullopt);
}

namespace {

// A console over the translated events of a scripted keyboard: output goes
// nowhere, the events are translated one at a time as the console asks.
class EventTerminal : public Terminal {
public:
    explicit EventTerminal(std::vector<KeyEvent> events) : events_(events.begin(), events.end()) {}
    void clear() override {}
    void setColour(int) override {}
    void put(std::string_view) override {}
    void endLine(bool) override {}
    void eraseCell(int, bool) override {}
    void flush() override {}
    std::optional<Key> readKey(bool) override {
        while (keys_.empty()) {
            if (events_.empty()) return Key::endOfInput();
            for (const Key& k : win32::keysOfEvent(events_.front())) keys_.push_back(k);
            events_.pop_front();
        }
        const Key k = keys_.front();
        keys_.pop_front();
        return k;
    }

private:
    std::deque<KeyEvent> events_;
    std::deque<Key> keys_;
};

}  // namespace

TEST(Win32Keys, ScanCodesThatEqualLettersNeverAnswerAQuestion) {
    // Up is 72 'H', Down 80 'P', F10 68 'D', Alt+Y the scan code of Y: none
    // of them is taken for the letter; the y typed after them is.
    const KeyEvent y = down('Y', 0x15, u'y');
    EventTerminal terminal({down(vk::kUp, 0x48, 0, ctl::kEnhanced), up(y), down(vk::kDown, 0x50),
                            down(vk::kF1 + 9, 0x44), down('Y', 0x15, u'y', ctl::kLeftAlt),
                            down(vk::kShift, 0x2A, 0, ctl::kShift), y, up(y)});
    Console console(terminal);
    EXPECT_EQ(console.waitForChoice("HPDY"), 'Y');
}

TEST(Win32Keys, LineEntryTakesCharactersAndBackspaceAndSkipsTheRest) {
    auto key = [](char16_t c, std::uint16_t v) { return down(v, 0, c); };
    EventTerminal terminal({key(u'1', '1'), up(key(u'1', '1')), down(vk::kLeft, 0x4B, 0, ctl::kEnhanced),
                            key(u'7', '7'), key(u'\b', vk::kBack), key(u'2', '2'),
                            down(vk::kShift, 0x2A, 0, ctl::kShift), key(u'\r', vk::kReturn)});
    Console console(terminal);
    EXPECT_EQ(console.askNumber("Number"), 12);
    EXPECT_THROW(console.waitForChoice("Y"), InputEnded);
}
