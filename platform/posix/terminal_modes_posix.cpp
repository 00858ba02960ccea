#include "terminal_modes_posix.h"

#include <cstdlib>
#include <cstring>

namespace {

// The modes the first program found, as the programs pass them on to each
// other across the exec.
constexpr char kModesVariable[] = "TELV_TERMINAL_MODES";

}  // namespace

namespace posix {

termios rawModesOf(termios modes) {
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    modes.c_lflag |= ISIG;
    // Ctrl+S is a key like any other: with flow control on, the terminal
    // would swallow it and freeze the screen until Ctrl+Q.
    modes.c_iflag &= static_cast<tcflag_t>(~IXON);
    // Enter comes as the terminal sends it (CR), a pasted line end as the
    // text holds it (CR LF, LF): turned into one another, a CR LF would
    // read as two line ends. The key decoder takes each as one Enter.
    modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string encodeModes(const termios& modes) {
    static constexpr char kHex[] = "0123456789abcdef";
    unsigned char bytes[sizeof(termios)];
    std::memcpy(bytes, &modes, sizeof bytes);
    std::string text;
    for (const unsigned char b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

std::optional<termios> decodeModes(std::string_view text) {
    if (text.size() != 2 * sizeof(termios)) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    unsigned char bytes[sizeof(termios)];
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    termios modes{};
    std::memcpy(&modes, bytes, sizeof bytes);
    return modes;
}

void passModesOn(const termios& found) { ::setenv(kModesVariable, encodeModes(found).c_str(), 1); }

void withdrawPassedModes() { ::unsetenv(kModesVariable); }

std::optional<termios> takeHandedOverModes(bool& handedOver) {
    const char* text = std::getenv(kModesVariable);
    handedOver = text != nullptr;
    if (text == nullptr) return std::nullopt;
    const std::optional<termios> modes = decodeModes(text);
    ::unsetenv(kModesVariable);
    return modes;
}

}  // namespace posix
