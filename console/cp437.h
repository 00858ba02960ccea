// Code page 437: the character set of the stored names and of the boxes and
// symbols the programs draw.
#pragma once

#include <string>
#include <string_view>

char32_t cp437ToUnicode(unsigned char byte);
// Every byte as its glyph, encoded as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);
// The byte whose glyph is `c`, or -1. (Byte 0 and the blank share U+0020;
// the blank wins.)
int unicodeToCp437(char32_t c);
