#include "key_decoder.h"

#include <cstddef>

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kNulScan = 3;
// Longer than any key the terminals send; a longer sequence is skipped whole.
constexpr std::size_t kMaxSequence = 32;

bool isFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool isParameterOrIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x3F; }

// The number of ESC [ <n> ~ and its scan code; 0 for one no key sends.
unsigned char tildeKey(int n) {
    switch (n) {
        case 1:
        case 7: return scan::kHome;
        case 2: return scan::kInsert;
        case 3: return scan::kDelete;
        case 4:
        case 8: return scan::kEnd;
        case 5: return scan::kPageUp;
        case 6: return scan::kPageDown;
        case 11: return scan::kF1;
        case 12: return scan::kF1 + 1;
        case 13: return scan::kF1 + 2;
        case 14: return scan::kF1 + 3;
        case 15: return scan::kF1 + 4;
        case 17: return scan::kF1 + 5;
        case 18: return scan::kF1 + 6;
        case 19: return scan::kF1 + 7;
        case 20: return scan::kF1 + 8;
        case 21: return scan::kF1 + 9;
        case 23: return scan::kF11;
        case 24: return scan::kF12;
        default: return scan::kUnknown;
    }
}

// The final byte shared by CSI and SS3 forms; 0 for none of these.
unsigned char letterKey(unsigned char finalByte) {
    switch (finalByte) {
        case 'A': return scan::kUp;
        case 'B': return scan::kDown;
        case 'C': return scan::kRight;
        case 'D': return scan::kLeft;
        case 'H': return scan::kHome;
        case 'F': return scan::kEnd;
        case 'P': return scan::kF1;
        case 'Q': return scan::kF1 + 1;
        case 'R': return scan::kF1 + 2;
        case 'S': return scan::kF1 + 3;
        default: return scan::kUnknown;
    }
}

}  // namespace

void KeyDecoder::feed(unsigned char byte, Clock::time_point now) {
    tick(now);
    const bool followsCarriageReturn = afterCarriageReturn_;
    afterCarriageReturn_ = false;

    if (pending_.empty()) {
        if (byte == kEsc) {
            startSequence(now);
        } else if (byte != '\n' || !followsCarriageReturn) {
            plainByte(byte);  // not the LF of a CR LF, whose Enter is counted already
        }
        return;
    }

    lastByteAt_ = now;
    if (pending_.size() == 1) {
        afterEscape(byte);
    } else if (pending_ == "\x1b[[") {
        linuxConsoleKey(byte, now);
    } else if (pending_ == "\x1b[" && byte == '[') {
        pending_ += static_cast<char>(byte);
    } else if (isFinalByte(byte)) {
        completeSequence(byte);
    } else if (isParameterOrIntermediate(byte)) {
        if (pending_.size() < kMaxSequence) {
            pending_ += static_cast<char>(byte);
        } else {
            overlong_ = true;
        }
    } else if (byte == kEsc) {
        decideSequence();
        startSequence(now);
    } else {
        // A control byte breaks the sequence off; it is a key of its own.
        decideSequence();
        plainByte(byte);
    }
}

void KeyDecoder::startSequence(Clock::time_point now) {
    pending_.assign(1, static_cast<char>(kEsc));
    overlong_ = false;
    lastByteAt_ = now;
}

void KeyDecoder::afterEscape(unsigned char byte) {
    if (byte == '[' || byte == 'O') {
        pending_ += static_cast<char>(byte);
    } else if (byte == kEsc) {
        keys_.push_back(Key::character(kEsc));  // the first one stood alone
    } else {
        // Alt plus a key: one key, and not the letter typed with it.
        pending_.clear();
        keys_.push_back(Key::extended(scan::kUnknown));
    }
}

// The Linux console's F1..F5: ESC [ [ A .. ESC [ [ E.
void KeyDecoder::linuxConsoleKey(unsigned char byte, Clock::time_point now) {
    pending_.clear();
    if (byte >= 'A' && byte <= 'E') {
        keys_.push_back(Key::extended(static_cast<unsigned char>(scan::kF1 + (byte - 'A'))));
        return;
    }
    keys_.push_back(Key::extended(scan::kUnknown));
    if (byte == kEsc) {
        startSequence(now);
    } else if (byte < 0x20 || byte > 0x7E) {
        plainByte(byte);
    }
}

void KeyDecoder::tick(Clock::time_point now) {
    if (!pending_.empty() && now - lastByteAt_ >= kEscapeQuietTime) decideSequence();
}

void KeyDecoder::finish() {
    if (!pending_.empty()) decideSequence();
    afterCarriageReturn_ = false;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return lastByteAt_ + kEscapeQuietTime;
}

std::optional<Key> KeyDecoder::next() {
    if (nextKey_ == keys_.size()) return std::nullopt;
    const Key k = keys_[nextKey_++];
    if (nextKey_ == keys_.size()) {
        keys_.clear();
        nextKey_ = 0;
    }
    return k;
}

void KeyDecoder::decideSequence() {
    if (pending_.size() == 1) {
        keys_.push_back(Key::character(kEsc));
    } else if (!pending_.empty()) {
        keys_.push_back(Key::extended(scan::kUnknown));
    }
    pending_.clear();
    overlong_ = false;
}

void KeyDecoder::completeSequence(unsigned char finalByte) {
    const bool csi = pending_[1] == '[';
    const std::string params = pending_.substr(2);
    const bool skipped = overlong_;
    pending_.clear();
    overlong_ = false;
    if (skipped) {
        keys_.push_back(Key::extended(scan::kUnknown));
        return;
    }

    // Parameters are digits and ';' only; a private marker ('?', '>', '<',
    // '=') or an intermediate byte makes the sequence one no key sends.
    for (const char c : params) {
        if (!(c >= '0' && c <= '9') && c != ';') {
            keys_.push_back(Key::extended(scan::kUnknown));
            return;
        }
    }

    if (csi && finalByte == '~') {
        int first = 0;
        for (std::size_t i = 0; i < params.size() && params[i] != ';' && first < 1000; ++i) {
            first = first * 10 + (params[i] - '0');
        }
        keys_.push_back(Key::extended(tildeKey(first)));
        return;
    }
    if (!csi) {
        // The numeric keypad in application mode types what its keys show.
        if (finalByte == 'M') {
            keys_.push_back(Key::character(kEnter));
            return;
        }
        if (finalByte >= 'j' && finalByte <= 'y') {
            static constexpr char kKeypad[] = "*+,-./0123456789";
            keys_.push_back(Key::character(static_cast<unsigned char>(kKeypad[finalByte - 'j'])));
            return;
        }
        if (finalByte == 'X') {
            keys_.push_back(Key::character('='));
            return;
        }
    }
    // Letter forms: a modifier (ESC [ 1 ; 5 C) leaves the key what it is.
    keys_.push_back(Key::extended(letterKey(finalByte)));
}

void KeyDecoder::plainByte(unsigned char byte) {
    if (byte == '\r') afterCarriageReturn_ = true;
    // Ctrl+@ on the PC keyboard is the extended key 3.
    keys_.push_back(byte == 0x00 ? Key::extended(kNulScan) : keyOfTypedByte(byte));
}

Key keyOfTypedByte(unsigned char byte) {
    switch (byte) {
        case '\r':
        case '\n': return Key::character(kEnter);
        case 0x7F:
        case 0x08: return Key::character(kBackspace);
        default: return Key::character(byte);
    }
}
