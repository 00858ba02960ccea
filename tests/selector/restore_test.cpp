// The restore of a career from one of its backups, in process: the list of
// backups newest first under the career as it is now, the two questions,
// and the files afterwards, byte for byte; a transfer undone, and the undo
// undone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "backup_list.h"
#include "career_builder.h"
#include "cp437.h"
#include "broken_rows.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "selector.h"
#include "test_folder.h"
#include "transfer.h"
#include "unprivileged.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif
#include <cstdio>
#include <functional>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kGreen = 2, kWhite = 7, kYellow = 14;
const std::string kHeader =
    " ****************************** B A C K U P S **********************************";

std::map<std::string, Bytes> contents(const TestFolder& folder) {
    std::map<std::string, Bytes> out;
    for (const std::string& name : folder.names()) {
        out[name] = fs::is_directory(folder.path() / name) ? Bytes{'/'} : folder.read(name);
    }
    return out;
}

// A time some days ago, on a whole minute, and the way the list shows it.
std::time_t minutesAgo(int minutes) {
    const std::time_t now = std::time(nullptr);
    return now - now % 60 - 86400 * 3 - 60 * minutes;
}
std::string shown(std::time_t t) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&t));
    return text;
}
void setTime(const TestFolder& folder, const std::string& name, std::time_t t) {
    const auto sys = std::chrono::system_clock::from_time_t(t);
    fs::last_write_time(folder.path() / name, std::chrono::file_clock::from_sys(sys));
}

builder::Career careerOf(const std::string& name, std::uint32_t seed, bool addon = false) {
    builder::Career c;
    c.addon = addon;
    c.seed = seed;
    c.roster = builder::squadron({builder::pilot(name, 0, 1, 20, 3)});
    c.logbook_count = 3;
    return c;
}

struct Restore {
    MemoryTerminal screen;
    Console console{screen};
    std::vector<std::string> screens;  // at each wait for a key
    std::optional<Outcome> outcome;
    bool inputEnded = false;

    // Answers the waits in turn; the input ends at the wait after the last.
    void run(const std::string& slot, std::vector<std::string> keys) {
        screen.onIdle = [this, keys = std::move(keys)]() {
            screens.push_back(screen.dump());
            if (screens.size() <= keys.size()) screen.type(keys[screens.size() - 1]);
        };
        try {
            outcome = runRestore(console, slot);
        } catch (const InputEnded&) {
            inputEnded = true;
        }
    }
    std::string text(int r) const { return cp437ToUtf8(screen.rowTrimmed(r)); }
    // The rows of the screen at wait `wait`, as UTF-8.
    std::vector<std::string> rowsOf(std::size_t wait) const {
        std::vector<std::string> out;
        std::string row;
        for (const char c : screens.at(wait)) {
            if (c == '\n') {
                out.push_back(cp437ToUtf8(row));
                row.clear();
            } else {
                row += c;
            }
        }
        return out;
    }
    // The screen as one text, row after row: a line that runs on into the
    // next row reads whole.
    bool shows(const std::string& line) const {
        std::vector<std::string> rows;
        for (int r = 0; r < kScreenRows; ++r) rows.push_back(screen.rowTrimmed(r));
        return joinBrokenRows(rows).find(line) != std::string::npos;
    }
    int findRow(const std::string& utf8) const {
        for (int r = 0; r < kScreenRows; ++r) {
            if (text(r).find(utf8) != std::string::npos) return r;
        }
        return -1;
    }
};

// A whole transfer from `oldSlot` into `newSlot`, in process: same side,
// no wingmen, the whole logbook.
void transfer(const std::string& oldSlot, const std::string& newSlot) {
    MemoryTerminal screen;
    Console console(screen);
    const std::vector<std::string> keys = {oldSlot + "\r", newSlot + "\r", "Y", "Y", "Y", "N", "C", "W"};
    std::size_t waits = 0;
    screen.onIdle = [&] {
        if (waits < keys.size()) screen.type(keys[waits]);
        ++waits;
    };
    ASSERT_EQ(runTransfer(console), Outcome::end(0)) << screen.dump();
    ASSERT_EQ(waits, keys.size()) << screen.dump();
}

}  // namespace

// ---- the career number ----

struct SlotCase {
    const char* name;
    const char* typed;
    const char* slot;  // nullptr: refused
};
void PrintTo(const SlotCase& c, std::ostream* out) { *out << c.name; }

class RestoreSlot : public ::testing::TestWithParam<SlotCase> {};

TEST_P(RestoreSlot, TakesTheSelectorsCareerNumbersOnly) {
    const SlotCase& c = GetParam();
    const std::optional<std::string> slot = restoreSlot(c.typed);
    if (c.slot == nullptr) {
        EXPECT_FALSE(slot.has_value()) << *slot;
    } else {
        EXPECT_EQ(slot, std::optional<std::string>(c.slot));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, RestoreSlot,
    ::testing::Values(SlotCase{"first", "00", "00"}, SlotCase{"middle", "07", "07"}, SlotCase{"last", "20", "20"},
                      SlotCase{"addon", "XX", "XX"}, SlotCase{"addon_lower_case", "xx", "XX"},
                      SlotCase{"addon_mixed_case", "xX", "XX"}, SlotCase{"beyond_the_last", "21", nullptr},
                      SlotCase{"one_digit", "5", nullptr}, SlotCase{"three_digits", "005", nullptr},
                      SlotCase{"empty", "", nullptr}, SlotCase{"a_path", "../05", nullptr},
                      SlotCase{"a_file_name", "Career05.sve", nullptr}, SlotCase{"a_sign", "+5", nullptr},
                      SlotCase{"half_addon", "X5", nullptr}, SlotCase{"letters", "ab", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- which files are backups, and their order ----

TEST(RestoreList, EveryBackupOfTheCareerWhateverItsCaseNewestFirst) {
    TestFolder folder;
    const Bytes some{26, 1, 2};
    for (const char* name : {"Backup05.sve", "backup05.sve.1", "BACKUP05.SVE.2", "Backup05.sve.3", "Backup05.sve.12",
                             // none of these is a backup of career 05
                             "Backup05.sve.01", "Backup05.sve.0", "Backup05.sve.tmp", "Backup05.sve.2x",
                             "Backup05.sve.", "Backup05.sve1", "Backup05.svex", "Backup06.sve", "Backup5.sve",
                             "Career05.sve", "xBackup05.sve"}) {
        folder.write(name, some);
    }
    fs::create_directory(folder.path() / "Backup05.sve.4");
#ifndef _WIN32
    fs::create_symlink(folder.path() / "Career05.sve", folder.path() / "Backup05.sve.5");
#endif
    setTime(folder, "Backup05.sve", minutesAgo(0));
    setTime(folder, "Backup05.sve.12", minutesAgo(1));
    setTime(folder, "BACKUP05.SVE.2", minutesAgo(2));  // written at the same time as .3:
    setTime(folder, "Backup05.sve.3", minutesAgo(2));  // the higher K is the newer
    setTime(folder, "backup05.sve.1", minutesAgo(30));

    std::vector<std::string> names;
    std::vector<int> kept;
    for (const BackupEntry& b : findBackups("05")) {
        names.push_back(b.name);
        kept.push_back(b.kept);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Backup05.sve", "Backup05.sve.12", "Backup05.sve.3", "BACKUP05.SVE.2",
                                               "backup05.sve.1"}));
    EXPECT_EQ(kept, (std::vector<int>{0, 12, 3, 2, 1}));
    EXPECT_TRUE(findBackups("06").size() == 1 && findBackups("XX").empty());
    // The next free name is the first K nothing takes, whatever its case.
#ifndef _WIN32
    EXPECT_EQ(nextKeptName("Backup05.sve"), "Backup05.sve.6") << "4 is a folder, 5 a link";
#else
    EXPECT_EQ(nextKeptName("Backup05.sve"), "Backup05.sve.5") << "4 is a folder";
#endif
}

// ---- a transfer undone, then the undo undone ----

struct SlotPair {
    const char* name;
    const char* oldSlot;
    const char* newSlot;
};
void PrintTo(const SlotPair& c, std::ostream* out) { *out << c.name; }

class RestoreAfterTransfer : public ::testing::TestWithParam<SlotPair> {};

TEST_P(RestoreAfterTransfer, PutsTheCareerBackAndKeepsTheTransferredOne) {
    const std::string oldSlot = GetParam().oldSlot, newSlot = GetParam().newSlot;
    const bool addon = newSlot == "XX";
    const std::string career = "Career" + newSlot + ".sve", backup = "Backup" + newSlot + ".sve";
    TestFolder folder;
    builder::Career fresh = careerOf("New Guy", 7, addon);
    fresh.current_year = 0x96;
    fresh.current_month = 2;
    fresh.unit_line1 = "No. 41 Sqn";
    folder.write("Career" + oldSlot + ".sve", careerOf("Hans Brandt", 3));
    folder.write(career, fresh);
    const Bytes oldCareer = folder.read("Career" + oldSlot + ".sve");
    const Bytes asItWas = folder.read(career);

    transfer(oldSlot, newSlot);
    const Bytes transferred = folder.read(career);
    ASSERT_NE(transferred, asItWas);
    ASSERT_EQ(folder.read(backup), asItWas);
    setTime(folder, backup, minutesAgo(10));
    setTime(folder, career, minutesAgo(5));

    // The transfer undone: the backup is number 1, under the career.
    {
        Restore r;
        r.run(newSlot, {"1\r", "y"});
        EXPECT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
        ASSERT_EQ(r.screens.size(), 2u);
        const std::vector<std::string> list = {
            kHeader,
            "",
            "      " + career + "  " + shown(minutesAgo(5)) + "  Hans Brandt  06/39~03/42  No. 41 Sqn",
            "",
            " # 1► " + backup + "  " + shown(minutesAgo(10)) + "  New Guy      06/39~03/42  No. 41 Sqn",
            "",
            "Restore which backup (1-1, Enter for none) ?",
        };
        const std::vector<std::string> rows = r.rowsOf(0);
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(rows.at(i), list[i]) << "row " << i;
        const int question = r.findRow("Replace " + career + " with " + backup + " ? (Y/N)");
        ASSERT_EQ(question, 7) << r.screen.dump();
        EXPECT_EQ(r.text(6), "Restore which backup (1-1, Enter for none) ? 1");
        const int yesNo = static_cast<int>(("Replace " + career + " with " + backup + " ?").size());
        EXPECT_EQ(r.screen.colourAt(question, 0), kGreen);
        EXPECT_EQ(r.screen.colourAt(question, yesNo - 1), kGreen);
        EXPECT_EQ(r.screen.colourAt(question, yesNo + 2), kYellow);
        EXPECT_EQ(r.screen.colourAt(4, 1), kWhite);
        EXPECT_EQ(r.text(8), " Restored " + backup + " as " + career + "; the one it replaced is " + backup + ".1");
    }
    EXPECT_EQ(folder.read(career), asItWas);
    EXPECT_EQ(folder.read(backup + ".1"), transferred);
    EXPECT_EQ(folder.read(backup), asItWas) << "the chosen backup was changed";
    EXPECT_EQ(folder.read("Career" + oldSlot + ".sve"), oldCareer);
    EXPECT_EQ(folder.names().size(), 4u);

    // The undo undone: the career it replaced is now the newest backup.
    {
        Restore r;
        r.run(newSlot, {"1\r", "Y"});
        EXPECT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
        EXPECT_EQ(r.findRow(" # 1► " + backup + ".1"), 4) << r.screens.at(0);
        EXPECT_EQ(r.findRow(" # 2► " + backup + " "), 5) << r.screens.at(0);
        EXPECT_NE(r.findRow("Restore which backup (1-2, Enter for none) ?"), -1);
        EXPECT_NE(r.findRow(" Restored " + backup + ".1 as " + career + "; the one it replaced is " + backup + ".2"),
                  -1)
            << r.screen.dump();
    }
    EXPECT_EQ(folder.read(career), transferred);
    EXPECT_EQ(folder.read(backup + ".2"), asItWas);
    EXPECT_EQ(folder.read(backup + ".1"), transferred);
    EXPECT_EQ(folder.read(backup), asItWas);
    EXPECT_EQ(folder.names().size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Careers, RestoreAfterTransfer,
                         ::testing::Values(SlotPair{"numbered", "05", "07"}, SlotPair{"addon", "05", "XX"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- answers that change nothing ----

struct NoneCase {
    const char* name;
    std::vector<std::string> keys;
    int redo;  // "Redo from start" lines
};
void PrintTo(const NoneCase& c, std::ostream* out) { *out << c.name; }

class RestoreDeclined : public ::testing::TestWithParam<NoneCase> {};

TEST_P(RestoreDeclined, ChangesNothing) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    folder.write("Backup05.sve.1", careerOf("Older Guy", 5));
    const auto before = contents(folder);

    Restore r;
    r.run("05", GetParam().keys);
    EXPECT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
    EXPECT_EQ(r.screens.size(), GetParam().keys.size());
    EXPECT_EQ(contents(folder), before);
    int redo = 0;
    for (int row = 0; row < kScreenRows; ++row) redo += r.text(row) == "Redo from start";
    EXPECT_EQ(redo, GetParam().redo) << r.screen.dump();
    EXPECT_EQ(r.text(r.screen.cursorRow() - 1), " Nothing was changed.");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RestoreDeclined,
    ::testing::Values(NoneCase{"Enter", {"\r"}, 0}, NoneCase{"blanks_then_Enter", {"  \r"}, 0},
                      NoneCase{"N", {"2\r", "n"}, 0}, NoneCase{"other_keys_then_N", {"1\r", "x\r 5n"}, 0},
                      NoneCase{"out_of_range_asks_again", {"0\r", "3\r", "1x\r", "1,2\r", "-1\r", "\r"}, 5}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- nothing to restore ----

TEST(RestoreWithout, ABackupSaysSoAndWritesNothing) {
    for (const bool careerThere : {true, false}) {
        SCOPED_TRACE(careerThere ? "with the career" : "without it");
        TestFolder folder;
        if (careerThere) folder.write("CAREER05.SVE", careerOf("Hans Brandt", 3));
        folder.write("Backup06.sve", careerOf("New Guy", 4));
        folder.write("Backup05.sve.tmp", careerOf("New Guy", 4));
        const auto before = contents(folder);
        Restore r;
        r.run("05", {});
        EXPECT_EQ(r.outcome, Outcome::end(1));
        EXPECT_TRUE(r.screens.empty()) << "asked something";
        EXPECT_EQ(r.text(0), std::string(" No backup of ") + (careerThere ? "CAREER05.SVE" : "Career05.sve") +
                                 " (Backup05.sve, .1, .2, ...) in this folder");
        EXPECT_EQ(r.text(1), "");
        EXPECT_EQ(contents(folder), before);
    }
}

// ---- odd files ----

TEST(RestoreOddFiles, ABackupThatIsNoWholeCareerIsListedButNeverPutInPlace) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    builder::Career cut = careerOf("New Guy", 4);
    cut.size = 100000;
    folder.write("Backup05.sve", cut);
    folder.write("Backup05.sve.1", Bytes{});
    setTime(folder, "Backup05.sve", minutesAgo(1));
    setTime(folder, "Backup05.sve.1", minutesAgo(2));
    const auto before = contents(folder);

    Restore r;
    r.run("05", {"1\r", "2\r", "\r"});
    EXPECT_EQ(r.outcome, Outcome::end(0));
    EXPECT_EQ(r.text(4), " # 1► Backup05.sve    " + shown(minutesAgo(1)) + "  (not a whole career file)");
    EXPECT_EQ(r.text(5), " # 2► Backup05.sve.1  " + shown(minutesAgo(2)) + "  (not a whole career file)");
    EXPECT_NE(r.findRow(" Backup05.sve cannot be restored: it is not a whole career file"), -1) << r.screen.dump();
    EXPECT_NE(r.findRow(" Backup05.sve.1 cannot be restored: it is not a whole career file"), -1);
    EXPECT_EQ(contents(folder), before);
}

TEST(RestoreOddFiles, LongTextsAreCutSoEachFileStaysOnOneRow) {
    TestFolder folder;
    builder::Career wide = careerOf("Hans-Joachim Brandtx", 3);  // 20 characters, no 0 byte after them
    wide.unit_line1 = "II./Jagdgeschwader 26 ST";                // 24
    folder.write("Career05.sve", wide);
    for (int k = 1; k <= 12; ++k) folder.write("Backup05.sve." + std::to_string(k), careerOf("Kurt", 4));
    Restore r;
    r.run("05", {"\r"});
    EXPECT_EQ(r.screen.row(2).substr(0, 6), "      ");
    EXPECT_EQ(r.text(2).substr(6, 16), "Career05.sve    ");
    EXPECT_NE(r.text(2).find("  Hans-Joachim Brandtx  06/39~12/41  II.."), std::string::npos) << r.screen.dump();
    EXPECT_EQ(r.screen.row(2).substr(76), "II..") << "the unit is cut at the row's end";
    EXPECT_EQ(r.screen.row(4).substr(76), "JG..");
    EXPECT_EQ(r.text(3), "");
    for (int row = 4; row < 16; ++row) {
        EXPECT_EQ(r.screen.row(row).substr(0, 2), " #") << r.screen.dump();
        EXPECT_EQ(r.screen.row(row)[4], '\x10') << r.screen.dump();
    }
    EXPECT_EQ(r.findRow("Restore which backup (1-12, Enter for none) ?"), 17);
}

TEST(RestoreOddFiles, AMissingCareerIsRestoredWithNothingToKeep) {
    TestFolder folder;
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    const Bytes backup = folder.read("Backup05.sve");
    Restore r;
    r.run("05", {"1\r", "Y"});
    EXPECT_EQ(r.outcome, Outcome::end(0));
    EXPECT_EQ(r.text(2).substr(0, 38), "      Career05.sve  " + std::string(16, ' ') + "  ");
    EXPECT_NE(r.text(2).find("(not in the folder)"), std::string::npos);
    EXPECT_NE(r.findRow(" Restored Backup05.sve as Career05.sve."), -1) << r.screen.dump();
    EXPECT_EQ(folder.read("Career05.sve"), backup);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup05.sve", "Career05.sve"}));
}

TEST(RestoreOddFiles, ABackupTheCareerAlreadyHoldsChangesNothing) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("backup05.SVE", careerOf("Hans Brandt", 3));
    const auto before = contents(folder);
    Restore r;
    r.run("05", {"1\r", "Y"});
    EXPECT_EQ(r.outcome, Outcome::end(0));
    EXPECT_NE(r.findRow(" Career05.sve already holds what backup05.SVE holds: nothing was changed."), -1)
        << r.screen.dump();
    EXPECT_EQ(contents(folder), before);
}

// ---- the order of the calls, on every platform ----

// The career as it was flushed and renamed to a free name, the folder
// flushed; then the backup's bytes flushed and renamed over the career, the
// folder flushed; then the closing line. Neither file is written to, and a
// copy a crash left under the temporary name is cleared first.
TEST(RestoreOrder, EachFileIsOnDiskWholeBeforeTheNextStepAndTheClosingLine) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    folder.write("Backup05.tmp", Bytes{26, 1});  // what a crash left
    const Bytes asItIs = folder.read("Career05.sve"), chosen = folder.read("Backup05.sve");
    Restore r;
    RecordingFileAccess files;
    bool closedTooSoon = false;
    files.onCall = [&](const std::string&) { closedTooSoon = closedTooSoon || r.shows(" Restored "); };
    r.run("05", {"1\r", "Y"});
    EXPECT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
    EXPECT_FALSE(closedTooSoon) << "the closing line came before the last call";

    const std::size_t cleared = files.find("remove Backup05.tmp");
    const std::size_t keptFlushed = files.find("flush Backup05.tmp", cleared);
    const std::size_t kept = files.find("rename-no-replace Backup05.tmp Backup05.sve.1", keptFlushed);
    const std::size_t keptOnDisk = files.find("flush folder", kept);
    const std::size_t copyFlushed = files.find("flush Backup05.tmp", keptOnDisk);
    const std::size_t replaced = files.find("rename Backup05.tmp Career05.sve", copyFlushed);
    const std::size_t replacedOnDisk = files.find("flush folder", replaced);
    ASSERT_LT(keptOnDisk, files.calls().size()) << "the career as it was was not kept on disk in turn";
    ASSERT_LT(replacedOnDisk, files.calls().size()) << "the backup was not put in place on disk in turn";
    for (const char* file : {"Career05.sve", "Backup05.sve"}) {
        EXPECT_TRUE(files.callsStartingWith(std::string("write ") + file).empty()) << file << " written to";
    }
    EXPECT_EQ(folder.read("Career05.sve"), chosen);
    EXPECT_EQ(folder.read("Backup05.sve.1"), asItIs);
    EXPECT_FALSE(folder.has("Backup05.tmp"));
}

// The disk refuses a flush: of the kept career, nothing is changed; of the
// backup's bytes, the career is as it was, and kept.
TEST(RestoreOrder, AFlushTheDiskRefusesEndsTheRunAndLosesNothing) {
    for (const int nth : {1, 2}) {
        SCOPED_TRACE(nth == 1 ? "keeping the career" : "replacing it");
        TestFolder folder;
        folder.write("Career05.sve", careerOf("Hans Brandt", 3));
        folder.write("Backup05.sve", careerOf("New Guy", 4));
        const Bytes asItIs = folder.read("Career05.sve"), chosen = folder.read("Backup05.sve");
        Restore r;
        RecordingFileAccess files;
        files.failOn("flush Backup05.tmp", nth);
        r.run("05", {"1\r", "Y"});
        EXPECT_EQ(r.outcome, Outcome::end(1));
        EXPECT_TRUE(r.shows(nth == 1 ? "Backup05.sve.1 could not be made: Input/output error; Career05.sve is unchanged"
                                     : "Career05.sve could not be replaced: Input/output error; the career as it was "
                                       "is kept as Backup05.sve.1"))
            << r.screen.dump();
        EXPECT_EQ(folder.read("Career05.sve"), asItIs);
        EXPECT_EQ(folder.read("Backup05.sve"), chosen);
        EXPECT_EQ(folder.has("Backup05.sve.1"), nth == 2);
        if (nth == 2) {
            EXPECT_EQ(folder.read("Backup05.sve.1"), asItIs);
        }
        EXPECT_FALSE(folder.has("Backup05.tmp"));
    }
}

// A transfer at work on the career holds its lock: the restore leaves the
// career to it. So does a second file whose name differs only in case.
TEST(RestoreOddFiles, ACareerInUseOrNamedTwiceIsLeftAlone) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    const auto before = contents(folder);
    {
        CareerFile held = CareerFile::openSole("Career05.sve");
        held.lock();
        Restore r;
        r.run("05", {"1\r", "Y"});
        EXPECT_EQ(r.outcome, Outcome::end(1));
        EXPECT_TRUE(r.shows("Career05.sve is being changed by another run of the program; nothing was changed"))
            << r.screen.dump();
    }
    EXPECT_EQ(contents(folder), before);

#ifndef _WIN32
    folder.write("CAREER05.SVE", careerOf("Other Guy", 5));
    const auto twice = contents(folder);
    Restore r;
    r.run("05", {"1\r", "Y"});
    EXPECT_EQ(r.outcome, Outcome::end(1));
    EXPECT_TRUE(r.shows(" are two files whose names differ only in letter case: keep one of them; nothing was "
                        "changed"))
        << r.screen.dump();
    EXPECT_EQ(contents(folder), twice);
#endif
}

// A career the player made read-only is left as it is, as a transfer
// leaves it.
TEST(RestoreOddFiles, AReadOnlyCareerIsNotReplaced) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    fs::permissions(folder.path() / "Career05.sve", fs::perms::owner_write | fs::perms::group_write |
                                                        fs::perms::others_write, fs::perm_options::remove);
    const auto before = contents(folder);
    std::string why;
    const bool refused = runUnprivileged(
        [&] {
            Restore r;
            r.run("05", {"1\r", "Y"});
            const bool said = r.shows("Career05.sve could not be written: ") && r.shows("; nothing was changed");
            if (!said) std::fprintf(stderr, "%s\n", r.screen.dump().c_str());
            return r.outcome == Outcome::end(1) && said;
        },
        &why);
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_TRUE(refused);
    fs::permissions(folder.path() / "Career05.sve", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(contents(folder), before);
}

#ifndef _WIN32
// Runs `body` in a child process in which no file may grow past `limit`
// bytes (as on a disk that is full); its result.
bool withFileSizeLimit(rlim_t limit, const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct FailureCase {
    const char* name;
    std::size_t careerSize, backupSize;  // the limit lies between the first write and the second
    const char* line;                    // the failure's line
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RestoreFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RestoreFailure, EndsWithOneLineAndLosesNeitherVersion) {
    const FailureCase& c = GetParam();
    TestFolder folder;
    builder::Career career = careerOf("Hans Brandt", 3), backup = careerOf("New Guy", 4);
    career.size = c.careerSize;
    backup.size = c.backupSize;
    folder.write("Career05.sve", career);
    folder.write("Backup05.sve", backup);
    const Bytes asItIs = folder.read("Career05.sve"), chosen = folder.read("Backup05.sve");

    const rlim_t limit = static_cast<rlim_t>(std::min(c.careerSize, c.backupSize) + 1000);
    EXPECT_TRUE(withFileSizeLimit(limit, [&] {
        Restore r;
        r.run("05", {"1\r", "Y"});
        const bool said = r.shows(c.line);
        if (!said) std::fprintf(stderr, "%s\n", r.screen.dump().c_str());
        return r.outcome == Outcome::end(1) && said;
    }));
    EXPECT_EQ(folder.read("Backup05.sve"), chosen) << "the chosen backup was changed";
    // The career is replaced whole or not at all: here not at all.
    EXPECT_EQ(folder.read("Career05.sve"), asItIs);
    if (c.careerSize > c.backupSize) {
        EXPECT_FALSE(folder.has("Backup05.sve.1")) << "a kept career cut short";
    } else {
        EXPECT_EQ(folder.read("Backup05.sve.1"), asItIs) << "the career as it was is not kept";
    }
    EXPECT_FALSE(folder.has("Backup05.tmp")) << "the copy cut short stayed behind";
}

INSTANTIATE_TEST_SUITE_P(
    DiskFull, RestoreFailure,
    ::testing::Values(FailureCase{"while_keeping_the_career", 160000, 150000,
                                  "Backup05.sve.1 could not be made: File too large; Career05.sve is unchanged"},
                      FailureCase{"while_replacing_it", 150000, 160000,
                                  "Career05.sve could not be replaced: File too large; the career as it was is kept "
                                  "as Backup05.sve.1"}),
    [](const auto& p) { return std::string(p.param.name); });
#endif
