// The two built Windows programs run whole, with their keys read from a
// file and their output written to one: the hand-over between them without
// exec (the program the player started waits for the other and starts the
// next one when asked), their number at any time, where the other program
// is found, and the line when it cannot be started. Built for Windows only;
// the programs are the ones beside the test binary.
#ifdef _WIN32

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string_view>
#include <string>
#include <vector>

#include "career_builder.h"
#include "career_layout.h"
#include "checks.h"
#include "run_script.h"
#include "test_folder.h"
#include "selector.h"
#include "transfer.h"
#include "win32_launch.h"

namespace fs = std::filesystem;

namespace {

fs::path binFolder() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fs::path(path).parent_path();
}

builder::Career career(const std::string& playerName, std::uint32_t seed) {
    builder::Career c;
    c.seed = seed;
    builder::Pilot player = builder::pilot(playerName, 0, 1, 42, 7);
    player.points = 350;
    c.roster.push_back(player);
    while (c.roster.size() < layout::kRosterRecords) c.roster.push_back(builder::pilot("", 0));
    return c;
}

// The run of two of these careers, as 00 and 01, from the selector's title,
// its letters typed in lower case.
script::Script scriptOf(const builder::Career& old, const builder::Career& fresh) {
    return script::Script(script::pair("00", old, "01", fresh), script::From::Title).inLowerCase();
}

// Turned down at the review (the selector starts again), `times` times,
// then Q at the title.
std::string turnedDownThenQuit(const script::Script& run, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += run.with("review", "N").keys();
    return keys + run.with("start", "Q").keys();
}

bool isOneOfThePrograms(const wchar_t* exe) {
    std::wstring name(exe);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name == L"TELVORA.EXE" || name == L"TELVXFR.CCT";
}

int programsRunning() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int n = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (isOneOfThePrograms(entry.szExeFile)) ++n;
    }
    CloseHandle(snapshot);
    return n;
}

struct RunResult {
    bool finished = false;
    DWORD status = 0;
    std::string output;
    std::string errors;  // standard error, when asked for apart
    int mostAtOnce = 0;  // of the two programs, the most that ran at one time
};

HANDLE inheritableFile(const fs::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs `program` in `folder` (the current folder of the run) with `keys` as
// its whole input, and `args` on its command line; its standard error goes
// with its output, or apart.
RunResult run(const fs::path& program, const fs::path& folder, const std::string& keys,
              const std::vector<std::wstring>& args = {}, bool errorsApart = false) {
    static int counter = 0;
    const fs::path base = fs::temp_directory_path() /
                          ("telv-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    const fs::path keysFile = base.string() + ".keys";
    const fs::path outputFile = base.string() + ".out";
    const fs::path errorsFile = base.string() + ".err";
    std::ofstream(keysFile, std::ios::binary) << keys;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritableFile(keysFile, false);
    startup.hStdOutput = inheritableFile(outputFile, true);
    startup.hStdError = errorsApart ? inheritableFile(errorsFile, true) : startup.hStdOutput;
    std::wstring commandLine = win32::quoteArgument(program.wstring());
    for (const std::wstring& a : args) commandLine += L" " + win32::quoteArgument(a);
    PROCESS_INFORMATION child{};
    RunResult result;
    const BOOL started = CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.wstring().c_str(), &startup, &child);
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    if (errorsApart) CloseHandle(startup.hStdError);
    if (started) {
        CloseHandle(child.hThread);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (WaitForSingleObject(child.hProcess, 5) == WAIT_TIMEOUT) {
            result.mostAtOnce = std::max(result.mostAtOnce, programsRunning());
            if (std::chrono::steady_clock::now() > deadline) {
                TerminateProcess(child.hProcess, 99);
                break;
            }
        }
        result.finished = GetExitCodeProcess(child.hProcess, &result.status) && result.status != 99;
        CloseHandle(child.hProcess);
    }
    std::ifstream in(outputFile, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    if (errorsApart) {
        std::ifstream err(errorsFile, std::ios::binary);
        result.errors.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    fs::remove(keysFile, ec);
    fs::remove(outputFile, ec);
    fs::remove(errorsFile, ec);
    return result;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The output without its colour sequences.
std::string plain(const std::string& output) {
    std::string text;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < output.size() && (output[j] < 0x40 || output[j] > 0x7E)) ++j;
            i = j;
            continue;
        }
        text += output[i];
    }
    return text;
}

const std::string kListed00 = " #00\u25ba Hans Weber";

}  // namespace

// Two turned-down transfers: selector, transfer, selector, transfer,
// selector. However often the player goes back, only the first program
// waits: never more than two of them at once; the keys typed ahead pass
// through every program in turn; the first ends with the last one's status.
TEST(WindowsPrograms, BackAndForthKeepsAtMostTwoProcesses) {
    TestFolder folder;
    fs::copy_file(binFolder() / "TELVORA.EXE", folder.path() / "TELVORA.EXE");
    // Found whatever the letter case of its name.
    fs::copy_file(binFolder() / "TELVXFR.CCT", folder.path() / "telvxfr.cct");
    folder.write("Career00.sve", career("Hans Weber", 20));
    folder.write("Career01.sve", career("Rudi Vogel", 21));
    const auto bytes00 = folder.read("Career00.sve");
    const auto bytes01 = folder.read("Career01.sve");

    const RunResult r = run(folder.path() / "TELVORA.EXE", folder.path(),
                            turnedDownThenQuit(scriptOf(career("Hans Weber", 20), career("Rudi Vogel", 21)), 2));
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.status, 0u) << r.output;
    EXPECT_EQ(count(r.output, kListed00), 2u) << r.output;
    EXPECT_LE(r.mostAtOnce, 2);
    EXPECT_GE(r.mostAtOnce, 1);
    EXPECT_EQ(programsRunning(), 0);
    EXPECT_EQ(folder.read("Career00.sve"), bytes00);
    EXPECT_EQ(folder.read("Career01.sve"), bytes01);
    // The transfer program took the pair (its slot's lock file), and,
    // turned down, made no backup.
    EXPECT_TRUE(fs::exists(folder.path() / "Career01.lck"));
    EXPECT_FALSE(fs::exists(folder.path() / "Backup01.sve"));
}

// The other program installed beside the running one, in a folder whose
// name has blanks, while the careers are in the current folder.
TEST(WindowsPrograms, TheOtherProgramIsFoundBesideTheRunningOne) {
    TestFolder folder;
    const fs::path installed = folder.path() / "Program Files" / "T E L V";
    fs::create_directories(installed);
    fs::copy_file(binFolder() / "TELVORA.EXE", installed / "TELVORA.EXE");
    fs::copy_file(binFolder() / "TELVXFR.CCT", installed / "TELVXFR.CCT");
    const fs::path savedata = folder.path() / "save data";
    fs::create_directories(savedata);
    builder::writeFile(savedata / "Career00.sve", builder::build(career("Hans Weber", 30)));
    builder::writeFile(savedata / "Career01.sve", builder::build(career("Rudi Vogel", 31)));

    const RunResult r = run(installed / "TELVORA.EXE", savedata,
                            turnedDownThenQuit(scriptOf(career("Hans Weber", 30), career("Rudi Vogel", 31)), 1));
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.status, 0u) << r.output;
    EXPECT_EQ(count(r.output, kListed00), 1u) << r.output;
    EXPECT_NE(r.output.find("# of the next career"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(savedata / "Career01.lck")) << "the transfer program never took the pair";
    EXPECT_FALSE(fs::exists(savedata / "Backup01.sve"));
}

// Without the transfer program the selector says why in one line and fails,
// as on POSIX.
TEST(WindowsPrograms, AProgramThatCannotBeStartedIsOneClearLine) {
    TestFolder folder;
    fs::copy_file(binFolder() / "TELVORA.EXE", folder.path() / "TELVORA.EXE");
    folder.write("Career00.sve", career("Hans Weber", 40));

    const RunResult r = run(folder.path() / "TELVORA.EXE", folder.path(), "s");
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.status, 1u);
    const std::string line = "\r\n TELVXFR.CCT could not be started: ";
    const std::string text = plain(r.output);
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::size_t end = text.find("\r\n", at + line.size());
    ASSERT_NE(end, std::string::npos) << r.output;
    EXPECT_EQ(text.find_first_not_of("\r\n", end), std::string::npos) << "nothing after the line";
    EXPECT_GT(end, at + line.size()) << "a reason follows";
    EXPECT_EQ(count(r.output, "could not be started"), 1u) << r.output;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "TELVORA.EXE"}));
}

// A TELVXFR.CCT in the folder that is no Windows program (a file of
// another system, say, in a folder shared with it): the one installed beside
// the selector takes over, and nothing is said about the other.
TEST(WindowsPrograms, AForeignTransferProgramInTheFolderGivesWayToTheOneBeside) {
    TestFolder folder;
    const fs::path installed = folder.path() / "installed";
    fs::create_directories(installed);
    fs::copy_file(binFolder() / "TELVORA.EXE", installed / "TELVORA.EXE");
    fs::copy_file(binFolder() / "TELVXFR.CCT", installed / "TELVXFR.CCT");
    const fs::path savedata = folder.path() / "savedata";
    fs::create_directories(savedata);
    builder::writeFile(savedata / "TELVXFR.CCT",
                       std::vector<std::uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    builder::writeFile(savedata / "Career00.sve", builder::build(career("Hans Weber", 50)));
    builder::writeFile(savedata / "Career01.sve", builder::build(career("Rudi Vogel", 51)));

    const RunResult r = run(installed / "TELVORA.EXE", savedata,
                            turnedDownThenQuit(scriptOf(career("Hans Weber", 50), career("Rudi Vogel", 51)), 1));
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.status, 0u) << r.output;
    EXPECT_NE(r.output.find("# of the next career"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("could not be started"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(savedata / "Career01.lck")) << "the transfer program never took the pair";
    EXPECT_FALSE(fs::exists(savedata / "Backup01.sve"));
}

// A waiting-parent mark that the player's environment happens to hold does
// not turn a program the player started into a child.
TEST(WindowsPrograms, AStrayMarkInTheEnvironmentChangesNothing) {
    TestFolder folder;
    fs::copy_file(binFolder() / "TELVORA.EXE", folder.path() / "TELVORA.EXE");
    fs::copy_file(binFolder() / "TELVXFR.CCT", folder.path() / "TELVXFR.CCT");
    folder.write("Career00.sve", career("Hans Weber", 50));
    folder.write("Career01.sve", career("Rudi Vogel", 51));
    // This test process is the parent of the program, but not a waiting
    // one of the chain: the mark names another process.
    SetEnvironmentVariableW(win32::kWaitingParentVariable, L"4");
    const RunResult r = run(folder.path() / "TELVORA.EXE", folder.path(),
                            turnedDownThenQuit(scriptOf(career("Hans Weber", 50), career("Rudi Vogel", 51)), 1));
    SetEnvironmentVariableW(win32::kWaitingParentVariable, nullptr);
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.status, 0u) << r.output;
    EXPECT_NE(r.output.find("# of the next career"), std::string::npos) << r.output;
}

namespace {

std::string crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}


struct Line {
    const char* name;
    const wchar_t* program;
    std::vector<std::wstring> args;
    DWORD status;
    std::string out;  // with "\n" line ends; written with those of Windows
    std::string err;
};

void PrintTo(const Line& l, std::ostream* out) { *out << l.name; }
std::string lineName(const ::testing::TestParamInfo<Line>& p) { return p.param.name; }

const std::string kSelectorUsage = usageText(kSelectorSyntax);
const std::string kTransferUsage = usageText(kTransferSyntax);

class WindowsCommandLines : public ::testing::TestWithParam<Line> {};

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowsCommandLines,
    ::testing::Values(
        Line{"selector_help", L"TELVORA.EXE", {L"--help"}, 0, kSelectorUsage, ""},
        Line{"selector_slash_question_mark", L"TELVORA.EXE", {L"/?"}, 0, kSelectorUsage, ""},
        Line{"transfer_h", L"TELVXFR.CCT", {L"-h"}, 0, kTransferUsage, ""},
        Line{"selector_version", L"TELVORA.EXE", {L"--version"}, 0, "TELVORA.EXE 1.1\n", ""},
        Line{"transfer_version", L"TELVXFR.CCT", {L"--version"}, 0, "TELVXFR.CCT 1.1\n", ""},
        Line{"unknown_option",
             L"TELVORA.EXE",
             {L"--bogus"},
             2,
             "",
             "TELVORA.EXE: unknown option \"--bogus\"\n" + firstLine(kSelectorUsage)},
        Line{"two_folders",
             L"TELVXFR.CCT",
             {L"a", L"b"},
             2,
             "",
             "TELVXFR.CCT: unexpected argument \"b\": one folder at most\n" + firstLine(kTransferUsage)},
        Line{"missing_folder",
             L"TELVORA.EXE",
             {L"C:\\no such\\savedata"},
             1,
             "",
             "TELVORA.EXE: the folder \"C:\\no such\\savedata\" cannot be used: there is no such folder\n"},
        Line{"a_file_for_a_folder",
             L"TELVORA.EXE",
             {L"Career00.sve"},
             1,
             "",
             "TELVORA.EXE: the folder \"Career00.sve\" cannot be used: it is not a folder\n"},
        Line{"a_folder_name_beyond_the_code_page",
             L"TELVXFR.CCT",
             {L"\u00c9t\u00e9 \u263a"},
             1,
             "",
             "TELVXFR.CCT: the folder \"\u00c9t\u00e9 \u263a\" cannot be used: there is no such folder\n"},
        Line{"restore_a_career_beyond_the_last",
             L"TELVORA.EXE",
             {L"--restore", L"21"},
             2,
             "",
             "TELVORA.EXE: option \"--restore\" takes a career number, 00 to 20 or XX, not \"21\"\n" +
                 firstLine(kSelectorUsage)},
        Line{"restore_a_path",
             L"TELVORA.EXE",
             {L"--restore", L"C:\\ZYN\\Career00.sve"},
             2,
             "",
             "TELVORA.EXE: option \"--restore\" takes a career number, 00 to 20 or XX, not "
             "\"C:\\ZYN\\Career00.sve\"\n" +
                 firstLine(kSelectorUsage)}),
    lineName);

}  // namespace

// Standard output and error as the player's command line gets them, the
// status, and no file made or changed.
TEST_P(WindowsCommandLines, AnsweredWithoutARun) {
    const Line& line = GetParam();
    TestFolder folder;
    fs::copy_file(binFolder() / "TELVORA.EXE", folder.path() / "TELVORA.EXE");
    fs::copy_file(binFolder() / "TELVXFR.CCT", folder.path() / "TELVXFR.CCT");
    folder.write("Career00.sve", career("Hans Weber", 60));
    const auto before = folder.read("Career00.sve");
    const RunResult r = run(folder.path() / line.program, folder.path(), "sq", line.args, true);
    ASSERT_TRUE(r.finished) << r.output << r.errors;
    EXPECT_EQ(r.status, line.status);
    // Written as every line outside a screen is: broken for 80 columns
    // (no window here), each row led by a blank.
    EXPECT_EQ(r.output, crlf(linesForWidth(line.out, 80)));
    EXPECT_EQ(r.errors, crlf(linesForWidth(line.err, 80)));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "TELVORA.EXE", "TELVXFR.CCT"}));
    EXPECT_EQ(folder.read("Career00.sve"), before);
}

// The savedata folder as the argument of a program installed elsewhere,
// started from a third folder: the transfer program it starts, the
// selector started again and the transfer program after it all work in
// the savedata folder, through a whole transfer; nothing is written where
// the program was started.
TEST(WindowsPrograms, TheFolderArgumentFromAnotherFolder) {
    TestFolder folder;
    const fs::path installed = folder.path() / "Program Files" / "T E L V";
    const fs::path savedata = folder.path() / "ZYN" / "save data";
    const fs::path elsewhere = folder.path() / "elsewhere";
    for (const fs::path& p : {installed, savedata, elsewhere}) fs::create_directories(p);
    fs::copy_file(binFolder() / "TELVORA.EXE", installed / "TELVORA.EXE");
    fs::copy_file(binFolder() / "TELVXFR.CCT", installed / "TELVXFR.CCT");
    const auto old = builder::build(career("Hans Weber", 70));
    const auto fresh = builder::build(career("Rudi Vogel", 71));
    builder::writeFile(savedata / "Career00.sve", old);
    builder::writeFile(savedata / "Career01.sve", fresh);

    // Turned down once at the review; then the review, the enlistment and
    // the signature, no wingmen, the new logbook erased.
    const script::Script whole = scriptOf(career("Hans Weber", 70), career("Rudi Vogel", 71));
    const RunResult r = run(installed / "TELVORA.EXE", elsewhere,
                            whole.with("review", "N").keys() +
                                whole.with("other pilots", "N").with("logbook", "N").keys(),
                            {L"..\\ZYN\\save data"});
    ASSERT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.status, 0u) << r.output;
    EXPECT_EQ(count(r.output, kListed00), 2u) << r.output;
    EXPECT_NE(r.output.find(" Good Luck "), std::string::npos) << r.output;
    EXPECT_EQ(builder::readFile(savedata / "Career00.sve"), old);
    EXPECT_EQ(builder::readFile(savedata / "Backup01.sve"), fresh);
    EXPECT_NE(builder::readFile(savedata / "Career01.sve"), fresh) << "the transfer wrote nothing";
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "something was written where the program was started";
    EXPECT_EQ(std::distance(fs::directory_iterator(installed), fs::directory_iterator()), 2);
}

// A whole transfer undone by the restore, and the restore undone by the
// next: the career, the kept career and the chosen backup byte for byte.
TEST(WindowsPrograms, ARestoreUndoesATransferAndIsUndoneTheSameWay) {
    TestFolder folder;
    fs::copy_file(binFolder() / "TELVORA.EXE", folder.path() / "TELVORA.EXE");
    fs::copy_file(binFolder() / "TELVXFR.CCT", folder.path() / "TELVXFR.CCT");
    const auto old = builder::build(career("Hans Weber", 70));
    const auto fresh = builder::build(career("Rudi Vogel", 71));
    folder.write("Career00.sve", old);
    folder.write("Career01.sve", fresh);
    const RunResult none = run(folder.path() / "TELVORA.EXE", folder.path(), "", {L"--restore", L"01"});
    ASSERT_TRUE(none.finished) << none.output;
    EXPECT_EQ(none.status, 1u);
    EXPECT_NE(plain(none.output).find(" No backup of Career01.sve (Backup01.sve, .1, .2, ...) in this folder"),
              std::string::npos)
        << none.output;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career00.sve", "Career01.sve", "TELVORA.EXE", "TELVXFR.CCT"}));

    const RunResult transfer = run(folder.path() / "TELVORA.EXE", folder.path(),
                                   scriptOf(career("Hans Weber", 70), career("Rudi Vogel", 71))
                                       .with("other pilots", "N")
                                       .with("logbook", "N")
                                       .keys());
    ASSERT_TRUE(transfer.finished && transfer.status == 0) << transfer.output;
    const auto transferred = folder.read("Career01.sve");
    ASSERT_NE(transferred, fresh);

    const RunResult undo = run(folder.path() / "TELVORA.EXE", folder.path(), "1\ry", {L"--restore", L"01"});
    ASSERT_TRUE(undo.finished) << undo.output;
    EXPECT_EQ(undo.status, 0u) << undo.output;
    const std::string shown = plain(undo.output);
    EXPECT_NE(shown.find("Replace Career01.sve with Backup01.sve ? (Y/N)"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" Restored Backup01.sve as Career01.sve; the one it replaced is Backup01.sve.1"),
              std::string::npos)
        << shown;
    EXPECT_EQ(folder.read("Career01.sve"), fresh);
    EXPECT_EQ(folder.read("Backup01.sve.1"), transferred);
    EXPECT_EQ(folder.read("Backup01.sve"), fresh);

    const RunResult redo = run(folder.path() / "TELVORA.EXE", folder.path(), "1\rY", {L"--restore", L"01"});
    ASSERT_TRUE(redo.finished && redo.status == 0) << redo.output;
    EXPECT_EQ(folder.read("Career01.sve"), transferred);
    EXPECT_EQ(folder.read("Backup01.sve.2"), fresh);
    EXPECT_EQ(folder.read("Backup01.sve.1"), transferred);
    EXPECT_EQ(folder.read("Career00.sve"), old);
}

#endif  // _WIN32
