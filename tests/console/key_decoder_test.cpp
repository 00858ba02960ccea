#include "key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

Key ch(unsigned char c) { return Key::character(c); }
Key ext(unsigned char s) { return Key::extended(s); }

std::vector<Key> drain(KeyDecoder& d) {
    std::vector<Key> keys;
    while (auto k = d.next()) keys.push_back(*k);
    return keys;
}

std::string show(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) {
        if (!s.empty()) s += ' ';
        if (k.kind == Key::Kind::Extended) {
            s += "ext:" + std::to_string(k.code);
        } else if (k.kind == Key::Kind::Char) {
            s += "ch:" + std::to_string(k.code);
        } else {
            s += "end";
        }
    }
    return s;
}

// All bytes arrive at once, as one read returns them, and the input then ends.
std::vector<Key> decodeAtOnce(const std::string& bytes) {
    KeyDecoder d;
    for (const char b : bytes) d.feed(static_cast<unsigned char>(b), t0);
    d.finish();
    return drain(d);
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
};

const std::vector<Case> kCases = {
    {"letters", "yN5 ", {ch('y'), ch('N'), ch('5'), ch(' ')}},
    {"cursor keys CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(72), ext(80), ext(77), ext(75)}},
    {"cursor keys SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {ext(72), ext(80), ext(77), ext(75)}},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
    {"F1-F4 tilde (rxvt)", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {ext(59), ext(60), ext(61), ext(62)}},
    {"F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {ext(63), ext(64), ext(65), ext(66), ext(67), ext(68)}},
    {"F11 F12", "\x1b[23~\x1b[24~", {ext(133), ext(134)}},
    {"editing keys",
     "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     {ext(71), ext(82), ext(83), ext(79), ext(73), ext(81)}},
    {"rxvt home end", "\x1b[7~\x1b[8~", {ext(71), ext(79)}},
    {"home end letters", "\x1b[H\x1b[F\x1bOH\x1bOF", {ext(71), ext(79), ext(71), ext(79)}},
    {"Linux console F1-F5", "\x1b[[A\x1b[[E", {ext(59), ext(63)}},
    {"modified keys take the final byte", "\x1b[1;5C\x1b[1;2A\x1b[1;3P", {ext(77), ext(72), ext(59)}},
    {"modified tilde key", "\x1b[15;5~\x1b[3;2~", {ext(63), ext(83)}},
    {"unknown CSI is one key", "\x1b[99~\x1b[E\x1b[Zy", {ext(0), ext(0), ext(0), ch('y')}},
    {"private and mouse-like CSI", "\x1b[?1;2c\x1b[<0;10;5Mn", {ext(0), ext(0), ch('n')}},
    {"unknown SS3 is one key", "\x1bOzy", {ext(0), ch('y')}},
    {"keypad in application mode", "\x1bOq\x1bOp\x1bOM\x1bOm", {ch('1'), ch('0'), ch(13), ch('-')}},
    {"Alt+letter is one unknown key", "\x1byn", {ext(0), ch('n')}},
    {"Alt+Enter is one unknown key", "\x1b\ry", {ext(0), ch('y')}},
    {"ESC ESC: the first is a lone Escape", "\x1b\x1b[A", {ch(27), ext(72)}},
    {"three ESCs then input ends", "\x1b\x1b\x1b", {ch(27), ch(27), ch(27)}},
    {"ESC at the end of the input", "y\x1b", {ch('y'), ch(27)}},
    {"sequence cut off by the end of input", "\x1b[1;", {ext(0)}},
    {"sequence cut off by an ESC", "\x1b[1\x1b[B", {ext(0), ext(80)}},
    {"sequence cut off by a control byte", "\x1b[2\rY", {ext(0), ch(13), ch('Y')}},
    {"overlong sequence is skipped whole", "\x1b[" + std::string(100, '1') + "~y", {ext(0), ch('y')}},
    {"CR, LF, CR LF are one Enter each", "\r\n\r\n\n", {ch(13), ch(13), ch(13)}},
    {"LF CR is two Enters", "\n\r", {ch(13), ch(13)}},
    {"CR then a key then LF", "\ry\n", {ch(13), ch('y'), ch(13)}},
    {"DEL and BS are Backspace", "\x7f\x08", {ch(8), ch(8)}},
    {"NUL is the extended key 3", std::string(1, '\0') + "y", {ext(3), ch('y')}},
    {"other control bytes pass", "\t\x03", {ch(9), ch(3)}},
    {"high bytes pass", "\xe9\x81", {ch(0xe9), ch(0x81)}},
};

TEST(KeyDecoder, DecodesTheTableOfSequences) {
    for (const Case& c : kCases) {
        EXPECT_EQ(show(decodeAtOnce(c.bytes)), show(c.keys)) << c.name;
    }
}

TEST(KeyDecoder, SequencesSplitByteByByteWithinTheQuietTimeStayWhole) {
    // Each case fed one byte every 20 ms (well inside the quiet time, which
    // counts from the last byte), with ticks in between as a read loop does.
    for (const Case& c : kCases) {
        KeyDecoder d;
        Clock::time_point now = t0;
        for (const char b : c.bytes) {
            d.feed(static_cast<unsigned char>(b), now);
            now += 10ms;
            d.tick(now);
            now += 10ms;
        }
        // The quiet time passes before the input ends.
        now += KeyDecoder::kEscapeQuietTime;
        d.tick(now);
        EXPECT_FALSE(d.deadline().has_value()) << c.name;
        d.finish();
        EXPECT_EQ(show(drain(d)), show(c.keys)) << c.name;
    }
}

TEST(KeyDecoder, LoneEscapeIsDecidedOnlyWhenTheQuietTimeIsOver) {
    KeyDecoder d;
    d.feed(0x1b, t0);
    ASSERT_TRUE(d.deadline().has_value());
    EXPECT_EQ(*d.deadline(), t0 + KeyDecoder::kEscapeQuietTime);
    EXPECT_FALSE(d.next().has_value());

    d.tick(t0 + 49ms);
    EXPECT_FALSE(d.next().has_value()) << "decided before the quiet time was over";

    d.tick(t0 + 50ms);
    EXPECT_EQ(show(drain(d)), show({ch(27)}));
    EXPECT_FALSE(d.deadline().has_value());
}

TEST(KeyDecoder, BytesAfterTheQuietTimeAreKeysOfTheirOwn) {
    // Escape pressed, then (later than the quiet time, with no tick in
    // between) "[A" or "y" typed: Escape and the typed keys, no cursor key.
    {
        KeyDecoder d;
        d.feed(0x1b, t0);
        d.feed('[', t0 + 60ms);
        d.feed('A', t0 + 60ms);
        EXPECT_EQ(show(drain(d)), show({ch(27), ch('['), ch('A')}));
    }
    {
        KeyDecoder d;
        d.feed(0x1b, t0);
        d.feed('y', t0 + 50ms);
        EXPECT_EQ(show(drain(d)), show({ch(27), ch('y')}));
    }
    // A sequence that stalls half way is one unknown key; what follows later
    // is typed text.
    {
        KeyDecoder d;
        d.feed(0x1b, t0);
        d.feed('[', t0 + 5ms);
        d.feed('1', t0 + 10ms);
        EXPECT_EQ(*d.deadline(), t0 + 10ms + KeyDecoder::kEscapeQuietTime);
        d.tick(t0 + 70ms);
        d.feed('5', t0 + 80ms);
        d.feed('~', t0 + 80ms);
        EXPECT_EQ(show(drain(d)), show({ext(0), ch('5'), ch('~')}));
    }
}

// A pasted CR LF may reach the program in two reads, the CR's Enter taken
// by a question before the LF comes, and later than the quiet time: the LF
// is still the second half of that one Enter.
TEST(KeyDecoder, TheLineFeedOfACarriageReturnReadLaterIsNoSecondEnter) {
    KeyDecoder d;
    d.feed('0', t0);
    d.feed('\r', t0);
    EXPECT_EQ(show(drain(d)), show({ch('0'), ch(13)}));
    d.tick(t0 + 200ms);
    d.feed('\n', t0 + 300ms);
    d.feed('4', t0 + 300ms);
    d.feed('\r', t0 + 300ms);
    d.tick(t0 + 400ms);
    d.feed('\n', t0 + 500ms);
    d.finish();
    EXPECT_EQ(show(drain(d)), show({ch('4'), ch(13)}));
}

TEST(KeyDecoder, KeysComeOutInTheOrderTyped) {
    KeyDecoder d;
    const std::string typed = "a\x1b[Bb\x1bOPc";
    for (const char b : typed) d.feed(static_cast<unsigned char>(b), t0);
    // All complete: nothing waits for a deadline.
    EXPECT_FALSE(d.deadline().has_value());
    EXPECT_EQ(show(drain(d)), show({ch('a'), ext(80), ch('b'), ext(59), ch('c')}));
    EXPECT_FALSE(d.next().has_value());
}

}  // namespace
