// The parts of starting the other program on Windows that need no Windows.
#include "win32_launch.h"

#include <gtest/gtest.h>

TEST(Win32Launch, ACommandLineArgumentIsQuotedToBeReadBackWhole) {
    struct Case {
        const wchar_t* argument;
        const wchar_t* quoted;
    };
    const Case cases[] = {
        {L"TELVXFR.CCT", L"\"TELVXFR.CCT\""},
        {L"C:\\Games\\ZYN 1\\savedata\\TELVXFR.CCT", L"\"C:\\Games\\ZYN 1\\savedata\\TELVXFR.CCT\""},
        {L"", L"\"\""},
        {L"a\"b", L"\"a\\\"b\""},            // a quote escaped
        {L"a\\\"b", L"\"a\\\\\\\"b\""},      // a backslash before a quote doubled, the quote escaped
        {L"C:\\dir\\", L"\"C:\\dir\\\\\""},  // a trailing backslash doubled before the closing quote
        {L"a\\\\b", L"\"a\\\\b\""},          // backslashes elsewhere as they are
    };
    for (const Case& c : cases) EXPECT_EQ(win32::quoteArgument(c.argument), c.quoted);
}

TEST(Win32Launch, OnlyTheReservedStatusesAskForAProgram) {
    EXPECT_EQ(win32::nextAskedBy(win32::statusAsking(Next::StartSelector)), Next::StartSelector);
    EXPECT_EQ(win32::nextAskedBy(win32::statusAsking(Next::StartTransfer)), Next::StartTransfer);
    for (const std::uint32_t status : {0u, 1u, 2u, 0xC000013Au, 0xC0000005u}) {
        EXPECT_EQ(win32::nextAskedBy(status), std::nullopt) << status;
    }
}
