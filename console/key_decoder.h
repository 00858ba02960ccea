// Turns the bytes a terminal sends for the keyboard into keys. A cursor or
// function key arrives as an escape sequence (ESC [ A, ESC O P, ESC [ 1 5 ~,
// ESC [ 1 ; 5 C, ...) and becomes one extended key; a lone Escape is told
// from the start of a sequence by a short quiet time after it.
//
// ESC followed by a key that starts no sequence (Alt+x sends ESC x) is one
// unknown extended key, so the letter in it never answers a question. CR,
// LF and CR LF are each one Enter (13); DEL and BS are each Backspace (8);
// the NUL byte (Ctrl+@) is the extended key 3, as on the PC keyboard.
//
// Pure: it is fed bytes and the time, and never reads a clock or a device.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "terminal.h"

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kEscapeQuietTime{50};

    // One byte from the terminal, received at `now`.
    void feed(unsigned char byte, Clock::time_point now);
    // Time has passed without input: a pending lone Escape is decided once
    // its quiet time is over.
    void tick(Clock::time_point now);
    // The input has ended: whatever is pending is decided now.
    void finish();
    // When the caller should call tick() if no byte arrives before.
    std::optional<Clock::time_point> deadline() const;
    // The next decoded key, in the order typed.
    std::optional<Key> next();

private:
    void startSequence(Clock::time_point now);
    // The byte after a lone ESC.
    void afterEscape(unsigned char byte);
    // The byte after ESC [ [.
    void linuxConsoleKey(unsigned char byte, Clock::time_point now);
    // The pending sequence ends without its final byte: a lone ESC is the
    // Escape key, anything longer one unknown extended key.
    void decideSequence();
    void completeSequence(unsigned char finalByte);
    void plainByte(unsigned char byte);

    std::string pending_;               // an escape sequence being read, starting with ESC
    bool overlong_ = false;             // the sequence outgrew pending_ and is only skipped
    Clock::time_point lastByteAt_{};    // when pending_ last grew
    bool afterCarriageReturn_ = false;  // a '\n' now is the second half of one Enter
    // The keys decided and not yet taken are keys_[nextKey_] on; once all
    // are taken it is emptied, its room kept. Its size is at most the keys
    // of one step, whatever the standard library (a deque's first block
    // alone is 4 KiB in some).
    std::vector<Key> keys_;
    std::size_t nextKey_ = 0;
};

// The key of a byte typed outside an escape sequence: CR and LF are Enter,
// DEL and BS Backspace (kEnter, kBackspace); every other byte is itself.
// The one place these are made one key, for every backend and the
// in-memory terminal: a key question and a line entry know only the one
// code of each.
Key keyOfTypedByte(unsigned char byte);
