/*
 * Checks how a program's arguments are read and what is answered when no run follows. Rows of
 * syntax, arguments and expected CommandLine go through parseCommandLine and are compared as whole
 * values, the expected side built by three small helpers. The reply tests start from such
 * CommandLine values instead of parsing, so a fault in the parsing does not reach them. They pin
 * the output stream, the exit status and the exact text, and the last ones check the help's shape
 * and the breaking of lines to a width.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "selector.h"
#include "transfer.h"

namespace {

using Action = CommandLine::Action;

// A program with an option that takes a value, as a later one may have.
constexpr OptionSpec kLevelOption[] = {{"--level", Action::Run, true, nullptr, {}, "--level N", "the level"}};
// Only --level is listed here, yet the tests expect --help, -h, /? and --version to work and to
// stand in the usage text: the common options come from the code under test, not from a program's
// own table.
const ProgramSyntax kTestSyntax = {"TEST.EXE", "More.\n", kLevelOption};

// Leaves the action at the default of CommandLine, so the row with no arguments also pins that
// default as a plain run.
CommandLine run(std::optional<std::string> folder = std::nullopt, std::string value = {}) {
    CommandLine line;
    line.folder = std::move(folder);
    line.value = std::move(value);
    return line;
}

// The folder and value are there because a request keeps what was read before it: "x" "--help"
// expects the folder x, and "--restore" "05" "--help" expects the value 05. Passing {} for the
// folder means none, not an empty name.
CommandLine asking(Action action, std::optional<std::string> folder = std::nullopt, std::string value = {}) {
    CommandLine line;
    line.action = action;
    line.folder = std::move(folder);
    line.value = std::move(value);
    return line;
}

// Folder and value stay unset, so a refusal is expected to carry its message alone: for "a" "b"
// the expected result does not hold "a", though it was read before the error.
CommandLine refused(std::string error) {
    CommandLine line;
    line.action = Action::UsageError;
    line.error = std::move(error);
    return line;
}

// One row of the table: the arguments as a program gets them, without its own name in front, and
// the result expected under the given syntax.
struct Parse {
    const char* name;
    // A pointer, so that building the table takes only the address; the syntax itself is read when
    // the test body runs.
    const ProgramSyntax* syntax;
    std::vector<std::string> args;
    CommandLine expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Parse.
// Without it a row would be printed as raw bytes.
void PrintTo(const Parse& p, std::ostream* out) { *out << p.name; }
// The row's name becomes the end of the test's name, as in
// ReadsWhatTheArgumentsAskFor/two_folders. GoogleTest requires it to be unique in the table and
// made of letters, digits and underscores, hence no blanks or dashes.
std::string parseName(const ::testing::TestParamInfo<Parse>& p) { return p.param.name; }

class CommandLineParse : public ::testing::TestWithParam<Parse> {};

// Arguments are read from left to right and the first request or error decides: "--help" "--bogus"
// shows the help, while "--bogus" "--help" is refused. After "--" even a dashed word is a folder,
// so "--" "--" names the folder "--". An option that takes a value takes the next argument
// whatever it looks like, so "--level" "--help" gives the value "--help". The selector's --restore
// also checks its value: "21" is refused, while "xx" passes and is kept in the case it was typed
// in.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineParse,
    ::testing::Values(
        Parse{"nothing", &kSelectorSyntax, {}, run()},
        Parse{"a_folder", &kSelectorSyntax, {"C:\\Games\\ZYN\\savedata"}, run("C:\\Games\\ZYN\\savedata")},
        Parse{"a_folder_with_blanks", &kTransferSyntax, {"save data"}, run("save data")},
        Parse{"an_absolute_posix_folder", &kSelectorSyntax, {"/home/p/savedata"}, run("/home/p/savedata")},
        Parse{"a_lone_dash_is_a_folder", &kSelectorSyntax, {"-"}, run("-")},
        Parse{"help", &kSelectorSyntax, {"--help"}, asking(Action::ShowHelp)},
        Parse{"h", &kTransferSyntax, {"-h"}, asking(Action::ShowHelp)},
        Parse{"slash_question_mark", &kSelectorSyntax, {"/?"}, asking(Action::ShowHelp)},
        Parse{"version", &kTransferSyntax, {"--version"}, asking(Action::ShowVersion)},
        Parse{"help_after_a_folder", &kSelectorSyntax, {"x", "--help"}, asking(Action::ShowHelp, "x")},
        Parse{"the_first_request_decides", &kSelectorSyntax, {"--version", "--help"}, asking(Action::ShowVersion)},
        Parse{"help_before_an_unknown_option", &kSelectorSyntax, {"--help", "--bogus"}, asking(Action::ShowHelp)},
        Parse{"unknown_option_before_help",
              &kSelectorSyntax,
              {"--bogus", "--help"},
              refused("unknown option \"--bogus\"")},
        Parse{"unknown_short_option", &kSelectorSyntax, {"-x"}, refused("unknown option \"-x\"")},
        Parse{"no_value_for_help", &kSelectorSyntax, {"--help=1"}, refused("unknown option \"--help=1\"")},
        Parse{"letter_case_counts", &kSelectorSyntax, {"--HELP"}, refused("unknown option \"--HELP\"")},
        Parse{"two_folders", &kSelectorSyntax, {"a", "b"}, refused("unexpected argument \"b\": one folder at most")},
        Parse{"end_of_options", &kSelectorSyntax, {"--", "-x"}, run("-x")},
        Parse{"end_of_options_twice", &kSelectorSyntax, {"--", "--"}, run("--")},
        Parse{"help_after_the_end_of_options", &kSelectorSyntax, {"--", "--help"}, run("--help")},
        Parse{"another_programs_option", &kSelectorSyntax, {"--level", "3"}, refused("unknown option \"--level\"")},
        Parse{"an_option_with_its_value", &kTestSyntax, {"--level", "05"}, run(std::nullopt, "05")},
        Parse{"an_option_with_its_value_and_a_folder", &kTestSyntax, {"--level", "05", "dir"}, run("dir", "05")},
        Parse{"a_folder_then_the_option", &kTestSyntax, {"dir", "--level", "XX"}, run("dir", "XX")},
        Parse{"a_value_that_looks_like_an_option", &kTestSyntax, {"--level", "--help"}, run(std::nullopt, "--help")},
        Parse{"an_option_without_its_value", &kTestSyntax, {"--level"}, refused("option \"--level\" needs a value")},
        Parse{"common_options_in_every_program", &kTestSyntax, {"/?"}, asking(Action::ShowHelp)},
        Parse{"restore", &kSelectorSyntax, {"--restore", "07"}, run(std::nullopt, "07")},
        Parse{"restore_the_addon_career_in_a_folder",
              &kSelectorSyntax,
              {"--restore", "xx", "C:\\ZYN"},
              run("C:\\ZYN", "xx")},
        Parse{
            "restore_without_a_number", &kSelectorSyntax, {"--restore"}, refused("option \"--restore\" needs a value")},
        Parse{"restore_a_career_beyond_the_last",
              &kSelectorSyntax,
              {"--restore", "21"},
              refused("option \"--restore\" takes a career number, 00 to 20 or XX, not \"21\"")},
        Parse{"restore_a_path",
              &kSelectorSyntax,
              {"--restore", "savedata/Career05.sve"},
              refused("option \"--restore\" takes a career number, 00 to 20 or XX, not \"savedata/Career05.sve\"")},
        Parse{"restore_twice",
              &kSelectorSyntax,
              {"--restore", "05", "--restore", "07"},
              refused("option \"--restore\" is given more than once")},
        Parse{
            "help_after_restore", &kSelectorSyntax, {"--restore", "05", "--help"}, asking(Action::ShowHelp, {}, "05")},
        Parse{"restore_is_the_selectors_alone",
              &kTransferSyntax,
              {"--restore", "05"},
              refused("unknown option \"--restore\"")}),
    parseName);

}  // namespace

// The same arguments may pass or fail by syntax alone: "--level" with a value is read under
// kTestSyntax and refused under kSelectorSyntax.
TEST_P(CommandLineParse, ReadsWhatTheArgumentsAskFor) {
    EXPECT_EQ(parseCommandLine(*GetParam().syntax, GetParam().args), GetParam().expected);
}

TEST(CommandLineReply, HelpVersionAndUsageErrorsAndNothingForARun) {
    const std::optional<Reply> help = replyWithoutRun(kTestSyntax, asking(Action::ShowHelp));
    // ASSERT, not EXPECT: the lines below dereference the optional, which is undefined when it is
    // empty, so the test has to stop here.
    ASSERT_TRUE(help);
    EXPECT_FALSE(help->to_standard_error);
    EXPECT_EQ(help->status, 0);
    // The synopsis puts the common options before the program's own, the list below puts them
    // after. Descriptions start at column 18: two blanks, the 14 characters of "-h, --help, /?",
    // the longest entry, and two blanks more.
    EXPECT_EQ(help->text,
              "Usage: TEST.EXE [--help | --version | --level N] [FOLDER]\n"
              "More.\n"
              "\n"
              "  FOLDER          the savedata folder to work in (default: the current\n"
              "                  folder); the programs need not be copied into it\n"
              "  --level N       the level\n"
              "  -h, --help, /?  show this help and end\n"
              "  --version       show the program's name and version and end\n"
              "\n"
              "Before the new career CareerNN.sve is changed, it is copied to\n"
              "BackupNN.sve in the same folder. With NO_COLOR set, no colours are shown.\n");

    const std::optional<Reply> version = replyWithoutRun(kSelectorSyntax, asking(Action::ShowVersion));
    ASSERT_TRUE(version);
    EXPECT_FALSE(version->to_standard_error);
    EXPECT_EQ(version->status, 0);
    EXPECT_EQ(version->text, "TELVORA.EXE 1.1\n");

    // A usage error goes to standard error with status 2, and shows the synopsis line only, not
    // the whole help.
    const std::optional<Reply> error = replyWithoutRun(kTestSyntax, refused("unknown option \"-x\""));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->to_standard_error);
    EXPECT_EQ(error->status, 2);
    EXPECT_EQ(error->text,
              "TEST.EXE: unknown option \"-x\"\nUsage: TEST.EXE [--help | --version | --level N] [FOLDER]\n");

    // An empty reply is the sign to go on with the run; a folder alone must not produce one.
    EXPECT_FALSE(replyWithoutRun(kTestSyntax, run("dir")));
    EXPECT_EQ(folderErrorLine(kTransferSyntax, "C:\\ZYN", kNotAFolder),
              "TELVXFR.CCT: the folder \"C:\\ZYN\" cannot be used: it is not a folder\n");
}

// The help texts as the players know them, to the byte, whatever builds them.
TEST(CommandLineReply, EachProgramsHelpIsTheTextThePlayersKnow) {
    // The options named here are also looked for in README.md and docs/PLAYERS.txt by the players'
    // text test, so a new or renamed option has to be changed there as well.
    EXPECT_EQ(usageText(kSelectorSyntax),
              "Usage: TELVORA.EXE [--help | --version | --restore NN] [FOLDER]\n"
              "Carries a pilot's service record from a finished career of ZYN into a\n"
              "career just started. TELVORA.EXE lists the careers of the savedata folder\n"
              "(Career00.sve to Career20.sve, CareerXX.sve) and starts TELVXFR.CCT, which\n"
              "asks for the two careers and makes the transfer.\n"
              "\n"
              "  FOLDER          the savedata folder to work in (default: the current\n"
              "                  folder); the programs need not be copied into it\n"
              "  --restore NN    undo a transfer: list the backups of career NN (00 to 20,\n"
              "                  or XX), newest first, and put the one you choose back as\n"
              "                  CareerNN.sve; the career it replaces is kept as the next\n"
              "                  BackupNN.sve.1, .2, ...\n"
              "  -h, --help, /?  show this help and end\n"
              "  --version       show the program's name and version and end\n"
              "\n"
              "Before the new career CareerNN.sve is changed, it is copied to\n"
              "BackupNN.sve in the same folder. With NO_COLOR set, no colours are shown.\n");
    // With no option of its own, this program lists nothing between FOLDER and the common options,
    // and its synopsis names only --help and --version.
    EXPECT_EQ(usageText(kTransferSyntax),
              "Usage: TELVXFR.CCT [--help | --version] [FOLDER]\n"
              "The transfer program of TELVORA.EXE, which starts it under its listing of\n"
              "the careers: asks for the number of the last (finished) and of the next\n"
              "(new) career, and carries the pilot's service record, some of the old\n"
              "squadron's pilots and the logbook into the new career.\n"
              "\n"
              "  FOLDER          the savedata folder to work in (default: the current\n"
              "                  folder); the programs need not be copied into it\n"
              "  -h, --help, /?  show this help and end\n"
              "  --version       show the program's name and version and end\n"
              "\n"
              "Before the new career CareerNN.sve is changed, it is copied to\n"
              "BackupNN.sve in the same folder. With NO_COLOR set, no colours are shown.\n");
}

// What a player needs from the help, in lines that fit a window of 80.
TEST(CommandLineReply, EachProgramsHelpSaysWhatItTakes) {
    const std::pair<const ProgramSyntax*, const char*> programs[] = {
        {&kSelectorSyntax, " [--help | --version | --restore NN] [FOLDER]\n"},
        {&kTransferSyntax, " [--help | --version] [FOLDER]\n"},
    };
    for (const auto& [syntax, synopsis] : programs) {
        SCOPED_TRACE(syntax->name);
        const std::string usage = usageText(*syntax);
        // rfind with position 0 can match only at the very start, so a result of 0 means the usage
        // begins with this line; anything else gives npos.
        EXPECT_EQ(usage.rfind("Usage: " + std::string(syntax->name) + synopsis, 0), 0u);
        for (const char* word : {"FOLDER", "--help", "-h", "/?", "--version", "BackupNN.sve", "NO_COLOR"}) {
            EXPECT_NE(usage.find(word), std::string::npos) << word;
        }
        std::istringstream lines(usage);
        // getline drops the line end, so a line may have 79 characters at most. With the one blank
        // that linesForWidth puts in front, that still fills no more than 80.
        for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
    }
}

// Lines written outside a screen break at a blank for the window's width,
// every row led by a blank; blanks a line begins with stay on its first row.
TEST(CommandLineReply, LinesOutsideAScreenBreakAtABlankForTheWidth) {
    // The width includes the leading blank. At width 10 a row holds 9 more characters, so twelve
    // y's break into 9 and 3, and "x" stands alone because the long word does not fit beside it. A
    // row may fill the width exactly, as the first row of 30 does, and the blank at a break is
    // dropped. A line already led by a blank gets no second one, an empty line stays empty, and a
    // missing line end is added.
    const struct {
        const char* name;
        std::string text;
        int width;
        std::string written;
    } cases[] = {
        {"fits", "Usage: TEST.EXE [FOLDER]\n", 80, " Usage: TEST.EXE [FOLDER]\n"},
        {"led already", "  FOLDER   the folder\n\nend\n", 80, "  FOLDER   the folder\n\n end\n"},
        {"broken at a blank", "TELVORA.EXE: the folder \"a b\" cannot be used\n", 30,
         " TELVORA.EXE: the folder \"a b\"\n cannot be used\n"},
        {"a word longer than a row", "x " + std::string(12, 'y') + "\n", 10,
         " x\n " + std::string(9, 'y') + "\n yyy\n"},
        {"no line end", "one", 80, " one\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesForWidth(c.text, c.width), c.written);
    }
}
