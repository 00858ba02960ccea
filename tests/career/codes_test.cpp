/*
 * Checks the lookups that turn single bytes of a career into text: side, year and month codes, and
 * code page 437 characters. Both tests walk a table of inputs and expected texts and name the
 * failing input through a scoped trace. The character test also goes back from Unicode to the
 * byte.
 */
#include <gtest/gtest.h>

#include "codes.h"
#include "cp437.h"

TEST(Codes, TablesAndTheirEdges) {
    struct Case {
        int code;
        const char *side, *year, *shortYear, *month, *shortMonth;
    };
    // Rows sit on both sides of each table's edges, and a code outside a table gives an empty
    // text. Months are the code plus one, 0 to 11. Years count up from 0x91 as 1937, so 0x9A is
    // nine later, 1946, and 0x9E is 1950, the last.
    const Case cases[] = {
        {0, "Axis", "", "", "January", "01"},
        {1, "Allied/British", "", "", "February", "02"},
        {2, "Allied/American", "", "", "March", "03"},
        {3, "", "", "", "April", "04"},
        {9, "", "", "", "October", "10"},
        {11, "", "", "", "December", "12"},
        {12, "", "", "", "", ""},
        {0x90, "", "", "", "", ""},
        {0x91, "", "1937", "37", "", ""},
        {0x9A, "", "1946", "46", "", ""},
        {0x9E, "", "1950", "50", "", ""},
        {0x9F, "", "", "", "", ""},
        {255, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto code = static_cast<std::uint8_t>(c.code);
        EXPECT_EQ(sideText(code), c.side);
        EXPECT_EQ(yearText(code), c.year);
        EXPECT_EQ(shortYearText(code), c.shortYear);
        EXPECT_EQ(monthText(code), c.month);
        EXPECT_EQ(shortMonthText(code), c.shortMonth);
    }
}

TEST(Cp437, GlyphsOfTheBoxesSymbolsAndLetters) {
    const std::pair<int, const char*> cases[] = {
        {0, " "},         {16, "\u25BA"},  {254, "\u25A0"}, {186, "\u2551"},  {205, "\u2550"},  {201, "\u2554"},
        {187, "\u2557"},  {200, "\u255A"}, {188, "\u255D"}, {0x81, "\u00FC"}, {0x8E, "\u00C4"}, {0xE1, "\u00DF"},
        {0x82, "\u00E9"}, {'A', "A"},      {127, "\u2302"}, {1, "\u263A"},
    };
    for (const auto& [byte, utf8] : cases) {
        SCOPED_TRACE(byte);
        // Built by count and character, because byte 0 would end a C string and leave nothing to
        // convert.
        EXPECT_EQ(cp437ToUtf8(std::string(1, static_cast<char>(byte))), utf8);
    }
    EXPECT_EQ(cp437ToUtf8("M\x81ller"), "M\u00FCller");
    // Every byte has a glyph of its own, but the blank and byte 0.
    for (int b = 1; b < 256; ++b) EXPECT_EQ(unicodeToCp437(cp437ToUnicode(static_cast<unsigned char>(b))), b);
}
