// Code page 437: the character set of the stored names and of the boxes and
// symbols the programs draw.
#pragma once

#include <string>
#include <string_view>

char32_t cp437ToUnicode(unsigned char byte);
// Every byte as its glyph, encoded as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);
// A printable ASCII character that stands in for the glyph of `byte` where
// the glyph cannot be shown, one column wide as the glyph: the box lines as
// + - |, the blocks and the square as #, the arrows as > < ^ v, accented
// letters without their accents. Printable ASCII stands for itself.
char cp437StandIn(unsigned char byte);
// The byte whose glyph is `c`, or -1. (Byte 0 and the blank share U+0020;
// the blank wins.)
int unicodeToCp437(char32_t c);
