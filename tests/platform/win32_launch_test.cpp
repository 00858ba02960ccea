// The parts of starting the other program on Windows that need no Windows.
#include "win32_launch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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
    EXPECT_EQ(win32::nextAskedBy(win32::statusAsking(AfterRun::StartSelector)), AfterRun::StartSelector);
    EXPECT_EQ(win32::nextAskedBy(win32::statusAsking(AfterRun::StartTransfer)), AfterRun::StartTransfer);
    for (const std::uint32_t status : {0u, 1u, 2u, 0xC000013Au, 0xC0000005u}) {
        EXPECT_EQ(win32::nextAskedBy(status), std::nullopt) << status;
    }
}

namespace {

struct Argument {
    const char* name;
    std::string arrived;  // as CommandLineToArgvW gives it
    std::string typed;
};

void PrintTo(const Argument& a, std::ostream* os) { *os << a.name; }

class ArgumentAsTyped : public ::testing::TestWithParam<Argument> {};

INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentAsTyped,
    ::testing::Values(
        // "C:\Games\ZYN\savedata\" as Explorer's "copy as path" makes it
        Argument{"quoted_folder_ending_in_a_backslash", "C:\\Games\\ZYN\\savedata\"", "C:\\Games\\ZYN\\savedata\\"},
        // "C:\": without its backslash it would be the current folder of drive C
        Argument{"quoted_drive_root", "C:\"", "C:\\"},
        Argument{"folder_with_a_blank", "C:\\Games\\ZYN 1\\savedata\"", "C:\\Games\\ZYN 1\\savedata\\"},
        Argument{"folder_without_a_trailing_backslash", "C:\\Games\\ZYN\\savedata", "C:\\Games\\ZYN\\savedata"},
        // "C:\dir\\" spells its backslash so that it arrives whole
        Argument{"folder_with_its_backslash_escaped", "C:\\dir\\", "C:\\dir\\"},
        Argument{"option", "--restore", "--restore"}, Argument{"empty", "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

TEST_P(ArgumentAsTyped, TheStrayQuoteIsTheBackslashItFollowed) {
    EXPECT_EQ(win32::argumentAsTyped(GetParam().arrived), GetParam().typed);
}

namespace {

struct AtEnd {
    const char* name;
    win32::ConsoleAtEnd console;
    bool waits;
};

void PrintTo(const AtEnd& a, std::ostream* os) { *os << a.name; }

class WindowAtTheEnd : public ::testing::TestWithParam<AtEnd> {};

INSTANTIATE_TEST_SUITE_P(Consoles, WindowAtTheEnd,
                         ::testing::Values(AtEnd{"started_from_Explorer", {1, false, true}, true},
                                           AtEnd{"started_from_a_command_prompt", {2, false, true}, false},
                                           AtEnd{"a_child_of_the_waiting_first_program", {2, false, true}, false},
                                           AtEnd{"under_wine", {1, true, true}, false},
                                           AtEnd{"input_redirected", {1, false, false}, false},
                                           AtEnd{"no_console", {0, false, false}, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

TEST_P(WindowAtTheEnd, StaysOpenForAKeyOnlyWhenItsConsoleClosesWithIt) {
    EXPECT_EQ(win32::waitsForAKeyAtEnd(GetParam().console), GetParam().waits);
}
