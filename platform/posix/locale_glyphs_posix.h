// How code page 437 reaches the player's terminal: as UTF-8 where the
// locale is UTF-8, else byte for byte as the locale's own characters or
// ASCII stand-ins of the same width.
#pragma once

#include <array>

namespace posix {

struct LocaleGlyphs {
    bool utf8 = false;
    std::array<char, 256> glyphs{};  // without UTF-8: each byte as shown
};

// Asks the environment's locale (LC_ALL, LC_CTYPE, LANG) without leaving
// it set for the process.
LocaleGlyphs examineLocale();

}  // namespace posix

// How each code page 437 byte goes out where the locale is not UTF-8: as
// the locale's own single character for its glyph where `localeByte` gives
// one (-1 for none) that is no control code, else as its ASCII stand-in.
// Every byte is one character wide either way.
std::array<char, 256> singleByteGlyphs(int (*localeByte)(char32_t glyph));
