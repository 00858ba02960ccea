// The programs' command lines as a player types them: help, version and
// usage errors answered without touching a file or the terminal, a
// savedata folder given as the argument, and NO_COLOR.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "checks.h"
#include "programs_setup.h"
#include "pty_child.h"
#include "run_script.h"
#include "selector.h"
#include "test_folder.h"
#include "transfer.h"
#include "vterm_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using pty::sameModes;

// What one finished run left behind, filled in by runWith. The status is empty when the program
// had not ended within the wait. Text sent to the terminal is held apart from the two pipes, so a
// test can tell a stray screen write from proper output.
struct Ran {
    std::optional<int> status;  // the raw wait status
    std::string out;
    std::string err;
    std::string onTerminal;
    termios before{};
    termios after{};
};

// Runs `program` with `args` from `folder`, its keyboard a terminal of its
// own (so that it could take the terminal's modes) and its standard output
// and error two pipes.
Ran runWith(const fs::path& folder, const fs::path& program, const std::vector<std::string>& args) {
    pty::Start start;
    // The program's own path goes first as argv[0] and the arguments follow: {"no-such-folder",
    // "--help"} makes an argv of three.
    start.argv = {program.string()};
    start.argv.insert(start.argv.end(), args.begin(), args.end());
    start.folder = folder;
    start.environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm", "PATH=/usr/bin:/bin"};
    start.output = pty::Stream::Pipe;
    start.errors = pty::Stream::Pipe;
    pty::Child child(start);
    // A steady clock, so a change of the system time neither stretches nor cuts the ten seconds. A
    // program that keeps its pipes open runs into this limit instead of holding up the whole test
    // run.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Both streams must end before the loop does: stopping at the end of standard output alone
    // could lose an error text still on its way. Reading while the program runs also keeps a full
    // pipe from blocking it.
    while (!(child.outputEnded() && child.errorsEnded()) && std::chrono::steady_clock::now() < deadline) {
        child.pump(100ms);
    }
    Ran ran;
    // Closed pipes do not mean an ended process, so the exit gets a short wait of its own.
    ran.status = child.waitForExit(2s);
    ran.out = child.output();
    ran.err = child.errors();
    ran.onTerminal = child.terminalOnly();
    ran.before = child.modesAtStart();
    // Modes that cannot be read are replaced by an all-zero termios, so the copy is defined either
    // way.
    ran.after = child.modes().value_or(termios{});
    return ran;
}


// One command line and its whole answer. The status here is the plain exit code, unlike the raw
// wait status in Ran, and both texts are compared in full, line breaks included.
struct Line {
    const char* name;
    // The bare file name, which the test joins to the folder it copied the programs into.
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as Line.
// Without it a failure would show the object's raw bytes in place of the case's name.
void PrintTo(const Line& l, std::ostream* out) { *out << l.name; }
// The name becomes part of the test's name, so each case needs its own, made of letters, digits
// and underscores.
std::string lineName(const ::testing::TestParamInfo<Line>& p) { return p.param.name; }

// Taken from the syntax description, so the expected help follows a change to the options. Help
// cases compare the whole text, usage errors only its first line.
const std::string kSelectorUsage = usageText(kSelectorSyntax);
const std::string kTransferUsage = usageText(kTransferSyntax);

// Lines of at most 79 columns as the programs write them outside a screen:
// each but an empty one led by the screens' blank.
std::string ledByABlank(const std::string& lines) {
    std::string out;
    for (const std::string& line : piecesOf(lines, '\n')) {
        // A line that is already indented keeps its indent: "a" becomes " a", while "  b" stays as
        // it is. The empty test comes first because an empty line has no first character to judge.
        if (!line.empty() && line[0] != ' ') out += ' ';
        out += line + '\n';
    }
    return out;
}

class CommandLines : public ::testing::TestWithParam<Line> {};

// Status 0 answers on standard output alone; 2, a command line that cannot be understood, and 1, a
// folder that cannot be used, answer on standard error alone. Only status 2 adds the first usage
// line. Long messages break at 79 columns, not counting the leading blank: the refusal of "21" is
// exactly 79 and stays whole, while "./00" would make it 81 and moves to the next line. A new
// message has to be broken here in the same way.
INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLines,
    ::testing::Values(
        Line{"selector_help", "TELVORA.EXE", {"--help"}, 0, ledByABlank(kSelectorUsage), ""},
        Line{"selector_h", "TELVORA.EXE", {"-h"}, 0, ledByABlank(kSelectorUsage), ""},
        Line{"selector_slash_question_mark", "TELVORA.EXE", {"/?"}, 0, ledByABlank(kSelectorUsage), ""},
        Line{"selector_version", "TELVORA.EXE", {"--version"}, 0, " TELVORA.EXE 1.1\n", ""},
        Line{"transfer_help", "TELVXFR.CCT", {"--help"}, 0, ledByABlank(kTransferUsage), ""},
        Line{"transfer_version", "TELVXFR.CCT", {"--version"}, 0, " TELVXFR.CCT 1.1\n", ""},
        Line{"help_after_a_missing_folder",
             "TELVORA.EXE",
             {"no-such-folder", "--help"},
             0,
             ledByABlank(kSelectorUsage),
             ""},
        Line{"unknown_option",
             "TELVORA.EXE",
             {"--bogus"},
             2,
             "",
             " TELVORA.EXE: unknown option \"--bogus\"\n " + firstLine(kSelectorUsage)},
        Line{"unknown_short_option",
             "TELVXFR.CCT",
             {"-x"},
             2,
             "",
             " TELVXFR.CCT: unknown option \"-x\"\n " + firstLine(kTransferUsage)},
        Line{"help_with_a_value",
             "TELVORA.EXE",
             {"--help=yes"},
             2,
             "",
             " TELVORA.EXE: unknown option \"--help=yes\"\n " + firstLine(kSelectorUsage)},
        Line{"two_folders",
             "TELVORA.EXE",
             {".", "."},
             2,
             "",
             " TELVORA.EXE: unexpected argument \".\": one folder at most\n " + firstLine(kSelectorUsage)},
        Line{"missing_folder",
             "TELVORA.EXE",
             {"no-such-folder"},
             1,
             "",
             " TELVORA.EXE: the folder \"no-such-folder\" cannot be used: there is no such\n folder\n"},
        Line{"missing_folder_below_a_missing_one",
             "TELVXFR.CCT",
             {"no/such/folder"},
             1,
             "",
             " TELVXFR.CCT: the folder \"no/such/folder\" cannot be used: there is no such\n folder\n"},
        Line{"a_file_for_a_folder",
             "TELVXFR.CCT",
             {"Career00.sve"},
             1,
             "",
             " TELVXFR.CCT: the folder \"Career00.sve\" cannot be used: it is not a folder\n"},
        Line{"an_empty_folder_name",
             "TELVORA.EXE",
             {""},
             1,
             "",
             " TELVORA.EXE: the folder \"\" cannot be used: there is no such folder\n"},
        Line{"an_option_as_a_folder_after_the_end_of_options",
             "TELVORA.EXE",
             {"--", "--help"},
             1,
             "",
             " TELVORA.EXE: the folder \"--help\" cannot be used: there is no such folder\n"},
        Line{"restore_without_a_career_number",
             "TELVORA.EXE",
             {"--restore"},
             2,
             "",
             " TELVORA.EXE: option \"--restore\" needs a value\n " + firstLine(kSelectorUsage)},
        Line{"restore_a_career_beyond_the_last",
             "TELVORA.EXE",
             {"--restore", "21"},
             2,
             "",
             " TELVORA.EXE: option \"--restore\" takes a career number, 00 to 20 or XX, not \"21\"\n " +
                 firstLine(kSelectorUsage)},
        Line{"restore_a_file_name",
             "TELVORA.EXE",
             {"--restore", "Career00.sve"},
             2,
             "",
             " TELVORA.EXE: option \"--restore\" takes a career number, 00 to 20 or XX, not\n \"Career00.sve\"\n " +
                 firstLine(kSelectorUsage)},
        Line{"restore_a_path",
             "TELVORA.EXE",
             {"--restore", "./00"},
             2,
             "",
             " TELVORA.EXE: option \"--restore\" takes a career number, 00 to 20 or XX, not\n \"./00\"\n " +
                 firstLine(kSelectorUsage)},
        Line{"restore_in_the_transfer_program",
             "TELVXFR.CCT",
             {"--restore", "00"},
             2,
             "",
             " TELVXFR.CCT: unknown option \"--restore\"\n " + firstLine(kTransferUsage)}),
    lineName);

}  // namespace

// What goes to standard output and standard error, the status, and nothing
// else: no file made or changed, the terminal's modes and screen untouched.
TEST_P(CommandLines, AnsweredWithoutARun) {
    const Line& line = GetParam();
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    // This career also serves the cases that name Career00.sve: it must exist for the answer to be
    // that it is not a folder.
    folder.write("Career00.sve", e2e::career("Hans Weber", 3));
    const std::vector<std::uint8_t> before = folder.read("Career00.sve");

    // Run from the folder itself, so relative arguments such as "." and "Career00.sve" are looked
    // up there.
    const Ran ran = runWith(folder.path(), folder.path() / line.program, line.args);
    // Has to stop the test here, since the next line dereferences the status.
    ASSERT_TRUE(ran.status.has_value()) << "the program did not end";
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a death
    // by signal then fails whatever the number.
    EXPECT_TRUE(WIFEXITED(*ran.status) && WEXITSTATUS(*ran.status) == line.status) << describeStatus(ran.status);
    EXPECT_EQ(ran.out, line.out);
    EXPECT_EQ(ran.err, line.err);
    EXPECT_EQ(ran.onTerminal, "") << "the terminal was written to";
    EXPECT_TRUE(sameModes(ran.after, ran.before)) << "the terminal's modes were changed";
    // The full list of names, so a file left behind fails the test as surely as a missing one.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "TELVORA.EXE", "TELVXFR.CCT"}));
    EXPECT_EQ(folder.read("Career00.sve"), before);
}

namespace {

// Reads the arguments of a running process from Linux's /proc, where each one ends with a NUL.
// Splitting there keeps a folder name with a blank in one piece, and a program with one argument
// has to give exactly two pieces.
std::vector<std::string> commandLineOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return piecesOf(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), '\0');
}

using e2e::programOf;

// A transfer turned down at the review, then a whole one, typed ahead.
const script::Script kTurnedDown = e2e::transferScript().with("review", "N");
const std::string kWhole = e2e::transferScript().keys();

// The bytes of the files a transfer has written, kept after the folder they came from is gone.
struct Result {
    std::vector<std::uint8_t> newCareer, backup;
    std::vector<std::string> names;
};

// The plain way to the same result: programs and careers in one folder, no argument, one transfer
// turned down and one completed. The checks are EXPECT because ASSERT returns without a value and
// cannot be used in a function that returns one.
Result referenceRun() {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    folder.write("Career00.sve", e2e::oldCareer());
    folder.write("Career04.sve", e2e::newCareer());
    VtermSession s(folder.path(), "TELVORA.EXE");
    // The N only once the review is seen: typed ahead with the rest, the
    // review may come and go between two looks at the screen.
    s.send(kTurnedDown.keysBefore("review"));
    EXPECT_TRUE(s.waitForText(kTurnedDown["review"].text)) << s.dump();
    s.send(kTurnedDown.keysFrom("review"));
    // The bottom border on row 22 shows that the selector is back, and only then is the second
    // transfer typed.
    EXPECT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.send(kWhole);
    EXPECT_TRUE(s.waitForText(" Good Luck ", 20000ms)) << s.dump();
    EXPECT_TRUE(s.waitForExit()) << s.dump();
    return {folder.read("Career04.sve"), folder.read("Backup04.sve"), folder.names()};
}

}  // namespace

// Started from another folder with the savedata folder as its argument (a
// relative path), the selector and the transfer program it starts, and
// the selector that starts again, all work there; the programs are found
// where they are installed; nothing is written where they were started or
// installed.
TEST(Programs, TheFolderArgumentFromAnotherFolder) {
    TestFolder root;
    const fs::path bin = root.path() / "install";
    // The blank in the name shows whether the folder travels between the programs as one argument.
    const fs::path savedata = root.path() / "save data";
    const fs::path elsewhere = root.path() / "elsewhere";
    for (const fs::path& p : {bin, savedata, elsewhere}) fs::create_directories(p);
    e2e::copyPrograms(bin);
    builder::writeFile(savedata / "Career00.sve", builder::build(e2e::oldCareer()));
    builder::writeFile(savedata / "Career04.sve", builder::build(e2e::newCareer()));
    // Absolute and free of symbolic links, the form the programs are expected to hand on though
    // they were given a relative path. The folder must exist by now, since canonical throws
    // otherwise.
    const fs::path absolute = fs::canonical(savedata);

    VtermSession::Start start(elsewhere, "../install/TELVORA.EXE");
    start.args = {"../save data"};
    VtermSession s(start);
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    s.send(kTurnedDown["start"].answer);
    ASSERT_TRUE(s.waitForText(kTurnedDown["last career"].text)) << s.dump();
    // Searching backwards from position 0 can match only at the start of the row, so this is a
    // test for a prefix.
    EXPECT_EQ(s.rowTrimmed(2).rfind(" #00► Hans Weber", 0), 0u) << s.dump();
    EXPECT_EQ(s.rowTrimmed(3).rfind(" #04► New Guy", 0), 0u) << s.dump();
    // The process is asked what it runs, since a right-looking screen alone would not prove that
    // the other program has taken over.
    EXPECT_EQ(programOf(s.pid()), "TELVXFR.CCT");
    const std::vector<std::string> handedOver = commandLineOf(s.pid());
    // Guards the index below: the program's name and the folder, nothing more.
    ASSERT_EQ(handedOver.size(), 2u);
    EXPECT_EQ(handedOver[1], absolute.string()) << "the folder is passed on";

    // The answer to "start" has been sent already, so the script goes on from the next step,
    // through the N at the review and back to the selector.
    s.send(kTurnedDown.keysFrom("last career"));
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    EXPECT_EQ(programOf(s.pid()), "TELVORA.EXE");
    // Only the last argument is looked at, so others before it would not fail this check.
    EXPECT_EQ(commandLineOf(s.pid()).back(), absolute.string()) << "the folder is passed back";

    s.send(kWhole);
    ASSERT_TRUE(s.waitForText(" Good Luck ", 20000ms)) << s.dump();
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 0) << describeStatus(s.status());

    const Result ref = referenceRun();
    auto read = [](const fs::path& p) { return builder::readFile(p); };
    EXPECT_EQ(read(savedata / "Career04.sve"), ref.newCareer);
    EXPECT_EQ(read(savedata / "Backup04.sve"), ref.backup);
    // The career that is read from must come through unchanged; building it again gives the bytes
    // written at the start.
    EXPECT_EQ(read(savedata / "Career00.sve"), builder::build(e2e::oldCareer()));
    std::vector<std::string> inSavedata;
    for (const auto& e : fs::directory_iterator(savedata)) {
        // Lock files are left out of the list, so the test neither requires nor forbids them.
        if (!isSlotLockFile(e.path())) inSavedata.push_back(e.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(inSavedata.begin(), inSavedata.end());
    EXPECT_EQ(inSavedata, (std::vector<std::string>{"Backup04.lst", "Backup04.sve", "Career00.sve", "Career04.sve"}));
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "something was written where the program was started";
    std::vector<std::string> installed;
    for (const auto& e : fs::directory_iterator(bin)) installed.push_back(e.path().filename().string());
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, (std::vector<std::string>{"TELVORA.EXE", "TELVXFR.CCT"}));
}

namespace {

// One setting of NO_COLOR and whether colours are expected under it.
struct NoColour {
    const char* name;
    const char* value;  // nullptr: not set
    bool colours;
};

void PrintTo(const NoColour& n, std::ostream* out) { *out << n.name; }
std::string noColourName(const ::testing::TestParamInfo<NoColour>& p) { return p.param.name; }

class NoColourVariable : public ::testing::TestWithParam<NoColour> {};

// The wording of the value does not count: "no" turns colours off just as "1" does. An empty value
// behaves like an unset variable.
INSTANTIATE_TEST_SUITE_P(Programs, NoColourVariable,
                         ::testing::Values(NoColour{"set", "1", false}, NoColour{"set_to_a_word", "no", false},
                                           NoColour{"set_empty", "", true}, NoColour{"not_set", nullptr, true}),
                         noColourName);

}  // namespace

// NO_COLOR set and not empty: the same screens, without a colour sequence.
TEST_P(NoColourVariable, DecidesWhetherColoursAreSent) {
    TestFolder folder;
    e2e::copyPrograms(folder.path());
    VtermSession::Start start(folder.path(), "TELVORA.EXE");
    // An empty string still puts "NO_COLOR=" into the environment; only nullptr leaves the
    // variable out, which keeps the last two cases apart.
    if (GetParam().value != nullptr) start.env = {std::string("NO_COLOR=") + GetParam().value};
    VtermSession s(start);
    ASSERT_TRUE(s.waitForRow(22, "╚")) << s.dump();
    // The border may show before the rest of the output has arrived, so the screen is left to come
    // to rest before the cursor and colours are read.
    s.settle();
    EXPECT_EQ(s.row(8), "║**************    TELVORAPILOTRELAY v1.1a  -  BRELUN Edition    **************║");
    EXPECT_EQ(s.row(22).substr(0, 3), "╚");
    // The cursor rests at the start of the row just below the frame.
    EXPECT_EQ(s.cursor(), std::make_pair(23, 0));
    if (GetParam().colours) {
        EXPECT_EQ(s.fg(8, 47), 1) << "the edition in red";
        EXPECT_EQ(s.fg(22, 42), 11) << "the key in yellow";
    } else {
        // Every cell must have the default foreground, which reads as -1.
        for (int r = 0; r < VtermSession::kRows; ++r) {
            for (int c = 0; c < VtermSession::kCols; ++c) EXPECT_EQ(s.fg(r, c), -1) << "row " << r << ", column " << c;
        }
        // The raw output is searched as well, since a colour that was sent and then overwritten
        // would leave no trace in the cells.
        EXPECT_EQ(s.output().find("\x1b[0;"), std::string::npos) << "a colour was sent";
    }
    s.send("q");
    ASSERT_TRUE(s.waitForExit()) << s.dump();
    EXPECT_TRUE(WIFEXITED(*s.status()) && WEXITSTATUS(*s.status()) == 0) << describeStatus(s.status());
    // Looked at only after the exit, so that whatever the program sends while ending is covered
    // too.
    if (!GetParam().colours) {
        EXPECT_EQ(s.output().find("\x1b[0m"), std::string::npos) << "attributes were reset";
    }
}
