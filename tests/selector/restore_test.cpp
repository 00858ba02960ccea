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
#include "links.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "run_script.h"
#include "script_player.h"
#include "selector.h"
#include "slot_lock.h"
#include "test_folder.h"
#include "transfer.h"
#include "unprivileged.h"
#include "whole_file.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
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
const std::string kHeader = " ****************************** B A C K U P S **********************************";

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

// When the change that made a backup was, as the record of the slot's
// backups has it: the time its row shows.
std::time_t changeTime(const std::string& slot, const std::string& backup) {
    for (const BackupEntry& e : findBackups(CareerSlot::parse(slot).value())) {
        if (e.name == backup) return static_cast<std::time_t>(e.when);
    }
    ADD_FAILURE() << backup << " is not listed";
    return 0;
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

// The in-memory screen in a window of a known size.
class SizedTerminal : public MemoryTerminal {
public:
    std::optional<WindowSize> windowSize() override { return size; }
    std::optional<WindowSize> size;
};

struct Restore {
    SizedTerminal screen;
    Console console{screen};
    std::vector<std::string> screens;  // at each wait for a key
    std::optional<Outcome> outcome;
    bool inputEnded = false;
    // Called at each wait (0: the first) before its answer is typed.
    std::function<void(std::size_t)> atWait;

    // Answers the waits in turn; the input ends at the wait after the last.
    void run(const std::string& slot, std::vector<std::string> keys) {
        screen.onIdle = [this, keys = std::move(keys)]() {
            screens.push_back(screen.dump());
            if (atWait) atWait(screens.size() - 1);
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
    const script::Pair careers{oldSlot, builder::readFile("Career" + oldSlot + ".sve"), newSlot,
                               builder::readFile("Career" + newSlot + ".sve")};
    const ScriptPlayer player(screen, script::Script(careers).with("other pilots", "N"));
    ASSERT_EQ(runTransfer(console), Outcome::end(0)) << screen.dump();
    ASSERT_TRUE(player.playedThrough());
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
    for (const char* name :
         {"Backup05.sve", "backup05.sve.1", "BACKUP05.SVE.2", "Backup05.sve.3", "Backup05.sve.12",
          // none of these is a backup of career 05
          "Backup05.sve.01", "Backup05.sve.0", "Backup05.sve.tmp", "Backup05.sve.2x", "Backup05.sve.", "Backup05.sve1",
          "Backup05.svex", "Backup06.sve", "Backup5.sve", "Career05.sve", "xBackup05.sve"}) {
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
    for (const BackupEntry& b : findBackups(*CareerSlot::parse("05"))) {
        names.push_back(b.name);
        kept.push_back(b.kept);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Backup05.sve", "Backup05.sve.12", "Backup05.sve.3", "BACKUP05.SVE.2",
                                               "backup05.sve.1"}));
    EXPECT_EQ(kept, (std::vector<int>{0, 12, 3, 2, 1}));
    EXPECT_TRUE(findBackups(*CareerSlot::parse("06")).size() == 1 && findBackups(*CareerSlot::parse("XX")).empty());
    // The next free name is the first K nothing takes, whatever its case.
#ifndef _WIN32
    EXPECT_EQ(firstFreeKeptName("Backup05.sve"), "Backup05.sve.6") << "4 is a folder, 5 a link";
#else
    EXPECT_EQ(firstFreeKeptName("Backup05.sve"), "Backup05.sve.5") << "4 is a folder";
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
    // Files' times say nothing of the changes: the record does.
    setTime(folder, backup, minutesAgo(10));
    setTime(folder, career, minutesAgo(5));
    const std::time_t transferTime = changeTime(newSlot, backup);

    // The transfer undone: the backup is number 1, under the career.
    {
        Restore r;
        r.run(newSlot, {"1\r", "y"});
        EXPECT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
        ASSERT_EQ(r.screens.size(), 2u);
        const std::vector<std::string> list = {
            kHeader,
            "",
            "      " + career + "  as it is now, written " + shown(minutesAgo(5)),
            "      Hans Brandt  06/39~03/42  20 missions  No. 41 Sqn",
            "",
            " # 1► " + backup + "  as it was before the transfer of " + shown(transferTime),
            "      New Guy      06/39~03/42  20 missions  No. 41 Sqn",
            "",
            " Restore the backup (type 1, Enter for none) ?",
        };
        const std::vector<std::string> rows = r.rowsOf(0);
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(rows.at(i), list[i]) << "row " << i;
        const int question = r.findRow(" Replace " + career + " with " + backup + " ? (Y/N)");
        ASSERT_EQ(question, 9) << r.screen.dump();
        EXPECT_EQ(r.text(8), " Restore the backup (type 1, Enter for none) ? 1");
        const int yesNo = static_cast<int>((" Replace " + career + " with " + backup + " ?").size());
        EXPECT_EQ(r.screen.colourAt(question, 0), kGreen);
        EXPECT_EQ(r.screen.colourAt(question, yesNo - 1), kGreen);
        EXPECT_EQ(r.screen.colourAt(question, yesNo + 2), kYellow);
        EXPECT_EQ(r.screen.colourAt(5, 1), kWhite);
        EXPECT_EQ(r.text(10), " Restored " + backup + " as " + career + "; the one it replaced is " + backup + ".1");
    }
    EXPECT_EQ(folder.read(career), asItWas);
    EXPECT_EQ(folder.read(backup + ".1"), transferred);
    EXPECT_EQ(folder.read(backup), asItWas) << "the chosen backup was changed";
    EXPECT_EQ(folder.read("Career" + oldSlot + ".sve"), oldCareer);
    EXPECT_EQ(folder.names().size(), 5u);  // with the record of the backups

    // The undo undone: the career it replaced is now the newest backup.
    {
        Restore r;
        r.run(newSlot, {"1\r", "Y"});
        EXPECT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
        // Kept by the restore, the last change: its row says so.
        EXPECT_EQ(r.findRow(" # 1► " + backup + ".1  as it was before the restore of "), 5) << r.screens.at(0);
        EXPECT_EQ(r.findRow(" # 2► " + backup + "    as it was before the transfer of " + shown(transferTime)), 7)
            << r.screens.at(0);
        EXPECT_NE(r.findRow(" Restore which backup (1-2, Enter for none) ?"), -1);
        EXPECT_NE(r.findRow(" Restored " + backup + ".1 as " + career + "; the one it replaced is " + backup + ".2"),
                  -1)
            << r.screen.dump();
    }
    EXPECT_EQ(folder.read(career), transferred);
    EXPECT_EQ(folder.read(backup + ".2"), asItWas);
    EXPECT_EQ(folder.read(backup + ".1"), transferred);
    EXPECT_EQ(folder.read(backup), asItWas);
    EXPECT_EQ(folder.names().size(), 6u);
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
    for (int row = 0; row < kScreenRows; ++row) redo += r.text(row) == " Redo from start";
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
    EXPECT_EQ(r.text(5), " # 1► Backup05.sve    as it was before the transfer of " + shown(minutesAgo(1)));
    EXPECT_EQ(r.text(6), "      (not a whole career file)");
    EXPECT_EQ(r.text(7), " # 2► Backup05.sve.1  as it was on " + shown(minutesAgo(2)));
    EXPECT_EQ(r.text(8), "      (not a whole career file)");
    EXPECT_NE(r.findRow(" Backup05.sve cannot be restored: it is not a whole career file"), -1) << r.screen.dump();
    EXPECT_NE(r.findRow(" Backup05.sve.1 cannot be restored: it is not a whole career file"), -1);
    EXPECT_EQ(contents(folder), before);
}

// Each file keeps its two rows: a text too long for the row is cut short
// at its end, and the backups that do not fit under the career's rows are
// a page further on.
TEST(RestoreOddFiles, LongTextsAreCutSoEachFileStaysOnOneRow) {
    TestFolder folder;
    builder::Career wide = careerOf("Hans-Joachim Brandtx", 3);  // 20 characters, no 0 byte after them
    wide.roster[0].missions = 12345;
    wide.unit_line1 = "II./Jagdgeschwader 26 ST";  // 24
    folder.write("Career05.sve", wide);
    for (int k = 1; k <= 12; ++k) folder.write("Backup05.sve." + std::to_string(k), careerOf("Kurt", 4));
    Restore r;
    r.run("05", {"\r"});
    EXPECT_EQ(r.screen.row(2).substr(0, 6), "      ");
    EXPECT_EQ(r.text(2).substr(6, 17), "Career05.sve     ");
    EXPECT_EQ(r.text(3), "      Hans-Joachim Brandtx  06/39~12/41  12345 missions  II./Jagdgeschwader 26..")
        << r.screen.dump();
    EXPECT_EQ(r.screen.row(3).size(), 80u);
    EXPECT_EQ(r.text(4), "");
    for (int row = 5; row < 19; row += 2) {
        EXPECT_EQ(r.screen.row(row).substr(0, 2), " #") << r.screen.dump();
        EXPECT_EQ(r.screen.row(row)[4], '\x10') << r.screen.dump();
        EXPECT_EQ(r.text(row + 1).substr(0, 12), "      Kurt  ") << r.screen.dump();
    }
    EXPECT_EQ(r.text(19), " Backups 1 to 7 of 12: type + for more");
    EXPECT_EQ(r.findRow(" Restore which backup (1-12, + for more, Enter for none) ?"), 20);
}

TEST(RestoreOddFiles, AMissingCareerIsRestoredWithNothingToKeep) {
    TestFolder folder;
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    const Bytes backup = folder.read("Backup05.sve");
    Restore r;
    r.run("05", {"1\r", "Y"});
    EXPECT_EQ(r.outcome, Outcome::end(0));
    EXPECT_EQ(r.text(2), "      Career05.sve  (not in the folder)");
    EXPECT_EQ(r.text(3), "");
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

// The backup's bytes and the career as it was written whole under two
// temporaries of this run, each given the career's owner and mode and
// flushed; the career as it was renamed to a free name, the folder flushed;
// then the backup's bytes renamed over the career, the folder flushed; then
// the closing line. Neither file is written to, a copy a crash left under
// a temporary name is cleared first, and the career stays locked up to its
// rename.
TEST(RestoreOrder, EachFileIsOnDiskWholeBeforeTheNextStepAndTheClosingLine) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    folder.write("Backup05.tmp", Bytes{26, 1});  // what a crash left
    const Bytes asItIs = folder.read("Career05.sve"), chosen = folder.read("Backup05.sve");
    Restore r;
    RecordingFileAccess files;
    bool closedTooSoon = false;
    bool heldAtTheRename = false;
    files.onCall = [&](const std::string& call) {
        closedTooSoon = closedTooSoon || r.shows(" Restored ");
        if (call == "rename Backup05.tmp Career05.sve") {
            try {
                SlotLock::take(CareerSlot::parse("05").value(), SlotLock::Use::Reading, "Career05.sve");
            } catch (const PlatformError&) {
                heldAtTheRename = true;
            }
        }
    };
    r.run("05", {"1\r", "Y"});
    EXPECT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
    EXPECT_FALSE(closedTooSoon) << "the closing line came before the last call";
    EXPECT_TRUE(heldAtTheRename) << "the slot's lock was let go before the career's rename";

    const std::size_t locked = files.find("lock Career05.lck");
    // Held before a byte of it is read: the career kept as .K is never
    // another run's change half done.
    EXPECT_LT(locked, files.find("read Career05.sve")) << "the career was read before it was held";
    const std::size_t cleared = files.find("remove Backup05.tmp", locked);
    const std::size_t copyOwned = files.find("owner-mode Backup05.tmp", cleared);
    const std::size_t copyFlushed = files.find("flush Backup05.tmp", copyOwned);
    const std::size_t keptOwned = files.find("owner-mode Backup05.1.tmp", copyFlushed);
    const std::size_t keptFlushed = files.find("flush Backup05.1.tmp", keptOwned);
    const std::size_t kept = files.find("rename-no-replace Backup05.1.tmp Backup05.sve.1", keptFlushed);
    const std::size_t keptOnDisk = files.find("flush folder", kept);
    const std::size_t replaced = files.find("rename Backup05.tmp Career05.sve", keptOnDisk);
    const std::size_t replacedOnDisk = files.find("flush folder", replaced);
    ASSERT_LT(cleared, files.calls().size()) << "the crashed run's copy was not cleared under the lock";
    ASSERT_LT(keptFlushed, files.calls().size()) << "the copies were not owned and flushed in turn";
    ASSERT_LT(keptOnDisk, files.calls().size()) << "the career as it was was not kept on disk in turn";
    ASSERT_LT(replacedOnDisk, files.calls().size()) << "the backup was not put in place on disk in turn";
    for (const char* file : {"Career05.sve", "Backup05.sve"}) {
        EXPECT_TRUE(files.callsStartingWith(std::string("write ") + file).empty()) << file << " written to";
    }
    EXPECT_EQ(folder.read("Career05.sve"), chosen);
    EXPECT_EQ(folder.read("Backup05.sve.1"), asItIs);
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"Backup05.lst", "Backup05.sve", "Backup05.sve.1", "Career05.sve"}));
}

// Every call of the restore's writing that fails: one line that says how
// the folder stands, and the folder as it says. The career is either
// unchanged with no copy of it kept (a second try keeps no second one), or
// replaced with the career as it was kept.
struct StepCase {
    const char* name;
    const char* call;
    int nth;
    files::Fault fault;
    const char* reason;
    const char* line;
    bool replaced;
};
void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class RestoreStepFails : public ::testing::TestWithParam<StepCase> {};

TEST_P(RestoreStepFails, SaysHowTheFolderStands) {
    const StepCase& c = GetParam();
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    const Bytes asItIs = folder.read("Career05.sve"), chosen = folder.read("Backup05.sve");
    Restore r;
    {
        RecordingFileAccess files;
        files.failOn(c.call, c.nth, c.reason, c.fault);
        r.run("05", {"1\r", "Y"});
    }
    EXPECT_EQ(r.outcome, Outcome::end(1));
    EXPECT_TRUE(r.shows(c.line)) << r.screen.dump();
    EXPECT_EQ(folder.read("Backup05.sve"), chosen);
    if (c.replaced) {
        EXPECT_EQ(folder.read("Career05.sve"), chosen);
        EXPECT_EQ(folder.read("Backup05.sve.1"), asItIs);
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{"Backup05.lst", "Backup05.sve", "Backup05.sve.1", "Career05.sve"}));
    } else {
        EXPECT_EQ(folder.read("Career05.sve"), asItIs);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup05.sve", "Career05.sve"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RestoreStepFails,
    ::testing::Values(
        StepCase{"the_backups_copy_flushed", "flush Backup05.tmp", 1, files::Fault::Other, "Input/output error",
                 " Career05.sve could not be replaced: Input/output error; Career05.sve is unchanged", false},
        StepCase{"the_careers_copy_flushed", "flush Backup05.1.tmp", 1, files::Fault::Other, "Input/output error",
                 " Backup05.sve.1 could not be made: Input/output error; Career05.sve is unchanged", false},
        StepCase{"the_careers_copy_kept", "rename-no-replace Backup05.1.tmp Backup05.sve.1", 1, files::Fault::Other,
                 "Input/output error",
                 " Backup05.sve.1 could not be made: Input/output error; Career05.sve is unchanged", false},
        StepCase{"the_folder_flushed_after_keeping", "flush folder", 1, files::Fault::Other, "Input/output error",
                 " Backup05.sve.1 could not be written to disk: Input/output error; Career05.sve is unchanged", false},
        StepCase{"the_career_replaced", "rename Backup05.tmp Career05.sve", 1, files::Fault::Other,
                 "Input/output error",
                 " Career05.sve could not be replaced: Input/output error; Career05.sve is unchanged", false},
        StepCase{"the_folder_flushed_after_the_rename", "flush folder", 2, files::Fault::Other, "Input/output error",
                 " Restored Backup05.sve as Career05.sve, but the folder could not be written to disk: Input/output "
                 "error; the career as it was is kept as Backup05.sve.1",
                 true},
        StepCase{"a_read_only_folder_seen_at_the_question", "open Career05.sve write", 1, files::Fault::ReadOnly,
                 "Read-only file system",
                 " Career05.sve could not be written: the folder is read-only (Read-only file system); nothing was "
                 "changed",
                 false},
        StepCase{"a_read_only_folder_seen_at_the_copy", "open Backup05.tmp create", 1, files::Fault::ReadOnly,
                 "Read-only file system",
                 " Career05.sve could not be replaced: the folder is read-only (Read-only file system); "
                 "Career05.sve is unchanged",
                 false}),
    [](const auto& p) { return std::string(p.param.name); });

// A transfer at work on the career holds its lock: the restore leaves the
// career to it, and says whether that run changes or reads it. So does a
// second file whose name differs only in case.
TEST(RestoreOddFiles, ACareerInUseOrNamedTwiceIsLeftAlone) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    const auto before = contents(folder);
    const CareerSlot slot = CareerSlot::parse("05").value();
    {
        const SlotLock held = SlotLock::take(slot, SlotLock::Use::Changing, "Career05.sve");
        Restore r;
        r.run("05", {"1\r", "Y"});
        EXPECT_EQ(r.outcome, Outcome::end(1));
        EXPECT_TRUE(r.shows("Career05.sve is being changed by another run of the program; nothing was changed"))
            << r.screen.dump();
    }
    EXPECT_EQ(contents(folder), before);
    {
        // A transfer that only reads it, as its old career, keeps it too.
        const SlotLock held = SlotLock::take(slot, SlotLock::Use::Reading, "Career05.sve");
        Restore r;
        r.run("05", {"1\r", "Y"});
        EXPECT_EQ(r.outcome, Outcome::end(1));
        EXPECT_TRUE(r.shows("Career05.sve is being read by another run of the program; nothing was changed"))
            << r.screen.dump();
    }
    EXPECT_EQ(contents(folder), before);

#ifndef _WIN32
    folder.write("CAREER05.SVE", careerOf("Other Guy", 5));
    const auto twice = contents(folder);
    Restore r;
    r.run("05", {"1\r", "Y"});
    EXPECT_EQ(r.outcome, Outcome::end(1));
    EXPECT_TRUE(
        r.shows(" are two files whose names differ only in letter case: keep one of them; nothing was "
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
    fs::permissions(folder.path() / "Career05.sve",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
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
    // Neither a kept career cut short nor a copy of a career that stayed
    // as it was, which each try would add to.
    EXPECT_FALSE(folder.has("Backup05.sve.1"))
        << (c.careerSize > c.backupSize ? "a kept career cut short" : "a copy of the unchanged career kept");
    EXPECT_FALSE(folder.has("Backup05.tmp")) << "the copy cut short stayed behind";
    EXPECT_FALSE(folder.has("Backup05.1.tmp")) << "a copy stayed behind";
}

INSTANTIATE_TEST_SUITE_P(
    DiskFull, RestoreFailure,
    ::testing::Values(FailureCase{"while_keeping_the_career", 160000, 150000,
                                  "Backup05.sve.1 could not be made: File too large; Career05.sve is unchanged"},
                      FailureCase{"while_replacing_it", 150000, 160000,
                                  "Career05.sve could not be replaced: File too large; Career05.sve is unchanged"}),
    [](const auto& p) { return std::string(p.param.name); });
#endif

// ---- exactly the row chosen ----

namespace {

struct SwapCase {
    const char* name;
    // Done to the folder while the Y/N question waits.
    std::function<void(const TestFolder&)> swap;
};
void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

class RestoreSwapped : public ::testing::TestWithParam<SwapCase> {};

}  // namespace

// What stands at the chosen name when Y is pressed is not the file the
// row showed: one line, nothing written, and no "already holds" about a
// file that was not chosen.
TEST_P(RestoreSwapped, BeforeYWritesNothing) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    std::map<std::string, Bytes> after;
    Restore r;
    r.atWait = [&](std::size_t wait) {
        if (wait != 1) return;
        GetParam().swap(folder);
        after = contents(folder);
    };
    r.run("05", {"1\r", "y"});
    EXPECT_EQ(r.outcome, Outcome::end(1)) << r.screen.dump();
    EXPECT_TRUE(r.shows(" Backup05.sve has changed since the list was shown; nothing was changed")) << r.screen.dump();
    EXPECT_FALSE(r.shows("already holds"));
    EXPECT_EQ(contents(folder), after);
}

INSTANTIATE_TEST_SUITE_P(Swaps, RestoreSwapped,
                         ::testing::Values(
                             // As a second transfer into the career would do it, before it was
                             // locked out: the backup kept, a new one made.
                             SwapCase{"kept_and_made_anew",
                                      [](const TestFolder& folder) {
                                          fs::rename(folder.path() / "Backup05.sve", folder.path() / "Backup05.sve.1");
                                          folder.write("Backup05.sve", careerOf("Third Guy", 6));
                                      }},
                             // A copy of the career put in its place: "already holds" would be
                             // said of a file nobody chose.
                             SwapCase{"replaced_by_a_copy_of_the_career",
                                      [](const TestFolder& folder) {
                                          folder.write("Other.sve", folder.read("Career05.sve"));
                                          fs::rename(folder.path() / "Other.sve", folder.path() / "Backup05.sve");
                                      }},
                             SwapCase{"written_over_in_place",
                                      [](const TestFolder& folder) {
                                          builder::Career c = careerOf("Third Guy", 6);
                                          c.size = 150000;
                                          folder.write("Backup05.sve", c);
                                      }}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- careers no run may replace ----

namespace {

struct RefusedCase {
    const char* name;
    std::function<bool(const TestFolder&, std::string&)> setUp;  // false: cannot be arranged here, and why
    const char* line;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RestoreRefused : public ::testing::TestWithParam<RefusedCase> {};

}  // namespace

// Refused before Y, as this user whoever it is (root included): the line,
// status 1, and every file as it was, a link still a link.
TEST_P(RestoreRefused, SaysWhyBeforeY) {
    TestFolder folder;
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    std::string cannot;
    if (!GetParam().setUp(folder, cannot)) GTEST_SKIP() << cannot;
    const auto before = contents(folder);
    Restore r;
    r.run("05", {"1\r", "y"});
    EXPECT_EQ(r.outcome, Outcome::end(1));
    EXPECT_EQ(r.screens.size(), 1u) << "asked for Y";
    EXPECT_TRUE(r.shows(GetParam().line)) << r.screen.dump();
    EXPECT_EQ(contents(folder), before);
    std::error_code ec;
    if (fs::exists(folder.path() / "Elsewhere.sve", ec)) {
        EXPECT_TRUE(isSymbolicLink(folder.path() / "Career05.sve"));
    }
    fs::permissions(folder.path() / "Career05.sve", fs::perms::owner_write, fs::perm_options::add, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Careers, RestoreRefused,
    ::testing::Values(
        RefusedCase{"read_only_by_its_mode",
                    [](const TestFolder& folder, std::string&) {
                        folder.write("Career05.sve", careerOf("Hans Brandt", 3));
                        fs::permissions(folder.path() / "Career05.sve",
                                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                                        fs::perm_options::replace);
                        return true;
                    },
                    " Career05.sve could not be written: it is read-only; nothing was changed"},
        RefusedCase{"a_symbolic_link",
                    [](const TestFolder& folder, std::string& why) {
                        folder.write("Elsewhere.sve", careerOf("Hans Brandt", 3));
                        return makeSymbolicLink("Elsewhere.sve", folder.path() / "Career05.sve", why);
                    },
                    " Career05.sve could not be written: it is a symbolic link, and a career is only written as a "
                    "file of its own; nothing was changed"}),
    [](const auto& p) { return std::string(p.param.name); });

#ifndef _WIN32
// The game may run as another user than the one who restores (with sudo,
// say): the career keeps its owner, group and mode, and so does the kept
// copy of it.
TEST(RestoreKeeps, TheCareersOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the career to another user than the one it runs as";
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    const Bytes chosen = folder.read("Backup05.sve");
    const std::string career = (folder.path() / "Career05.sve").string();
    ASSERT_EQ(::chown(career.c_str(), 4321, 5432), 0);
    ASSERT_EQ(::chmod(career.c_str(), 0640), 0);
    Restore r;
    r.run("05", {"1\r", "y"});
    ASSERT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
    EXPECT_EQ(folder.read("Career05.sve"), chosen);
    for (const char* name : {"Career05.sve", "Backup05.sve.1"}) {
        struct stat st {};
        ASSERT_EQ(::stat((folder.path() / name).string().c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, 4321u) << name;
        EXPECT_EQ(st.st_gid, 5432u) << name;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    }
}
#endif

#ifndef _WIN32
// A user who may write the career but not give a file its owner (another
// user's career in a folder both may write): the career is not replaced by
// a file of another owner, and that is said before Y is asked.
TEST(RestoreKeeps, ACareerWhoseOwnerCannotBeKeptIsLeftAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the career to another user than the one it runs as";
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    ASSERT_EQ(::chmod((folder.path() / "Career05.sve").string().c_str(), 0666), 0);
    const auto before = contents(folder);
    std::string why;
    const bool said = runUnprivileged(
        [] {
            Restore r;
            r.run("05", {"1\r", "y"});
            const bool ok = r.outcome == Outcome::end(1) &&
                            r.shows(
                                " Career05.sve could not be written: it belongs to another user, and its copy "
                                "would not; nothing was changed") &&
                            r.findRow("Replace Career05.sve") == -1;
            if (!ok) std::fprintf(stderr, "%s\n", r.screen.dump().c_str());
            return ok;
        },
        &why);
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_TRUE(said);
    EXPECT_EQ(contents(folder), before);
}
#endif

// ---- the career held or named twice ----

namespace {

// The system's file access, but the folder's listing holds one name twice,
// as a folder that ignores case lists two files made where case counted.
class TwinListing final : public files::FileAccess {
public:
    TwinListing() : before_(files::fileAccessInPlace()) { files::fileAccessInPlace() = this; }
    ~TwinListing() override { files::fileAccessInPlace() = before_; }
    files::Status open(const std::string& name, files::Role role, std::unique_ptr<files::OpenFile>& file) override {
        return files::systemFileAccess().open(name, role, file);
    }
    files::Entry entryAt(const std::string& name) override { return files::systemFileAccess().entryAt(name); }
    files::Status rename(const std::string& from, const std::string& to) override {
        return files::systemFileAccess().rename(from, to);
    }
    files::Status renameNoReplace(const std::string& from, const std::string& to) override {
        return files::systemFileAccess().renameNoReplace(from, to);
    }
    files::Status remove(const std::string& name) override { return files::systemFileAccess().remove(name); }
    files::Status flushFolder() override { return files::systemFileAccess().flushFolder(); }
    files::Status listFolder(std::vector<std::string>& names) override {
        const files::Status s = files::systemFileAccess().listFolder(names);
        names.push_back(twin);
        return s;
    }
    bool mayGiveOwnerOf(const files::Info& of) override { return files::systemFileAccess().mayGiveOwnerOf(of); }
    std::string twin = "career05.sve";

private:
    files::FileAccess* before_;
};

}  // namespace

TEST(RestoreOddFiles, OneNameForTwoFilesIsSaidSo) {
    TestFolder folder;
    folder.write("career05.sve", careerOf("Hans Brandt", 3));
    folder.write("Backup05.sve", careerOf("New Guy", 4));
    const auto before = contents(folder);
    TwinListing twins;
    Restore r;
    r.run("05", {"1\r", "y"});
    EXPECT_EQ(r.outcome, Outcome::end(1));
    EXPECT_TRUE(
        r.shows(" career05.sve is one name for two files of this folder: keep one of them; nothing was changed"))
        << r.screen.dump();
    EXPECT_EQ(contents(folder), before);
}

// Under the slot's lock, what crashed runs left under every spelling of
// the temporaries' names goes when the restore puts a backup in place;
// while another run holds the slot, or when nothing is restored, nothing of
// it is touched.
TEST(RestoreOddFiles, StaleTemporariesOfEverySpellingGoOnlyWhileTheRunHoldsTheCareer) {
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere ? "held by another run" : "held by this run");
        TestFolder folder;
        builder::Career addon = careerOf("Hans Brandt", 3, true);
        folder.write("CareerXX.sve", addon);
        folder.write("BackupXX.sve", careerOf("New Guy", 4, true));
        for (const char* name :
             {"BackupXX.tmp", "Backupxx.tmp", "BackupXX.2.tmp", "Backup05.tmp", "BackupXX.sve.tmp"}) {
            folder.write(name, Bytes{26});
        }
        std::optional<SlotLock> other;
        if (heldElsewhere) {
            other = SlotLock::take(CareerSlot::parse("XX").value(), SlotLock::Use::Changing, "CareerXX.sve");
        }
        const auto before = contents(folder);
        {
            Restore declined;
            declined.run("xx", {"\r"});
            EXPECT_EQ(contents(folder), before);
        }
        Restore r;
        r.run("xx", {"1\r", "y"});
        if (heldElsewhere) {
            EXPECT_EQ(r.outcome, Outcome::end(1));
            EXPECT_TRUE(r.shows(" CareerXX.sve is being changed by another run of the program; nothing was changed"));
            EXPECT_EQ(contents(folder), before);
        } else {
            EXPECT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
            EXPECT_EQ(folder.names(), (std::vector<std::string>{"Backup05.tmp", "BackupXX.lst", "BackupXX.sve",
                                                                "BackupXX.sve.1", "BackupXX.sve.tmp", "CareerXX.sve"}));
        }
    }
}

// ---- many backups ----

// 30 backups in a window of 80 x 25: a page of the newest that fit, the
// header, the career's rows and the question always on the screen, + for
// the next page and back to the first after the last; any number may be
// chosen on any page.
TEST(RestoreList, ThirtyBackupsInAWindowOf25RowsArePagesThatAllCanBeSeen) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    setTime(folder, "Career05.sve", minutesAgo(0));
    for (int k = 1; k <= 30; ++k) {
        builder::Career c = careerOf("Kurt", 4);
        c.roster[0].missions = static_cast<std::uint16_t>(100 + k);
        const std::string name = "Backup05.sve." + std::to_string(k);
        folder.write(name, c);
        setTime(folder, name, minutesAgo(100 - k));  // the higher K, the newer
    }
    Restore r;
    r.screen.size = WindowSize{80, 25};
    r.run("05", {"+\r", "+\r", "+\r", "+\r", "+\r", "30\r", "y"});
    ASSERT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
    ASSERT_EQ(r.screens.size(), 7u);
    std::map<int, int> seen;  // number: times shown
    for (std::size_t page = 0; page < 6; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const std::vector<std::string> rows = r.rowsOf(page);
        EXPECT_EQ(rows.at(0), kHeader);
        EXPECT_EQ(rows.at(2).substr(0, 20), "      Career05.sve  ");
        EXPECT_EQ(rows.at(3).substr(0, 17), "      Hans Brandt");
        const int first = static_cast<int>(page % 5) * 7 + 1;
        const int last = std::min(30, first + 6);
        const std::size_t below = 5 + 2 * static_cast<std::size_t>(last - first + 1);
        EXPECT_EQ(rows.at(below),
                  " Backups " + std::to_string(first) + " to " + std::to_string(last) + " of 30: type + for more");
        EXPECT_EQ(rows.at(below + 1), " Restore which backup (1-30, + for more, Enter for none) ?");
        EXPECT_LE(below + 1, 20u) << "no room left for the answer";
        for (int n = first; n <= last; ++n) {
            const int row = 5 + 2 * (n - first);
            char lead[16];
            std::snprintf(lead, sizeof lead, " #%2d► ", n);
            EXPECT_EQ(rows.at(row).substr(0, std::string(lead).size()), lead) << rows.at(row);
            // The newest first: number n is Backup05.sve.(31 - n).
            EXPECT_NE(rows.at(row).find("Backup05.sve." + std::to_string(31 - n) + " "), std::string::npos)
                << rows.at(row);
            // With no BackupNN.sve to tell a restore's from a transfer's, the
            // time alone.
            EXPECT_NE(rows.at(row).find("  as it was on " + shown(minutesAgo(69 + n))), std::string::npos)
                << rows.at(row);
            EXPECT_NE(rows.at(row + 1).find(std::to_string(131 - n) + " missions"), std::string::npos)
                << rows.at(row + 1);
            if (page < 5) ++seen[n];
        }
    }
    EXPECT_EQ(seen.size(), 30u);
    for (const auto& [n, times] : seen) EXPECT_EQ(times, 1) << "number " << n;
    EXPECT_NE(r.findRow(" Replace Career05.sve with Backup05.sve.1 ?"), -1) << r.screen.dump();
    EXPECT_EQ(folder.read("Career05.sve"), folder.read("Backup05.sve.1"));
}

// A window made shorter while the question waits (still large enough for
// the screen) gets its page laid out anew: the header, the career's rows and
// the question stay in it, and what was typed stays the answer.
TEST(RestoreList, AWindowMadeShorterAtTheQuestionLaysThePageOutAnew) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    setTime(folder, "Career05.sve", minutesAgo(0));
    for (int k = 1; k <= 30; ++k) {
        const std::string name = "Backup05.sve." + std::to_string(k);
        folder.write(name, careerOf("Kurt", 4));
        setTime(folder, name, minutesAgo(100 - k));
    }
    Restore r;
    r.screen.size = WindowSize{80, 50};
    r.screen.resizeWindow(WindowSize{80, 50});
    r.atWait = [&r](std::size_t wait) {
        if (wait != 0) return;
        r.screen.size = WindowSize{80, 25};
        r.screen.resizeWindow(WindowSize{80, 25});
    };
    r.run("05", {"3", "\r", "n"});
    ASSERT_GE(r.screens.size(), 2u) << r.screen.dump();
    EXPECT_NE(r.screens.at(0).find(" Backups 1 to 20 of 30: type + for more"), std::string::npos)
        << "the tall window's page is not a tall one:\n"
        << r.screens.at(0);
    const std::vector<std::string> rows = r.rowsOf(1);
    EXPECT_EQ(rows.at(0), kHeader);
    EXPECT_EQ(rows.at(2).substr(0, 20), "      Career05.sve  ");
    const std::size_t below = 5 + 2 * 7;
    EXPECT_EQ(rows.at(below), " Backups 1 to 7 of 30: type + for more");
    EXPECT_EQ(rows.at(below + 1), " Restore which backup (1-30, + for more, Enter for none) ? 3");
    EXPECT_NE(r.findRow(" Replace Career05.sve with Backup05.sve.28 ?"), -1) << r.screen.dump();
}

// A taller window holds more of them on a page.
TEST(RestoreList, ATallerWindowShowsMoreOnAPage) {
    TestFolder folder;
    folder.write("Career05.sve", careerOf("Hans Brandt", 3));
    for (int k = 1; k <= 30; ++k) folder.write("Backup05.sve." + std::to_string(k), careerOf("Kurt", 4));
    Restore r;
    r.screen.size = WindowSize{80, 40};
    r.run("05", {"\r"});
    EXPECT_NE(r.findRow(" Backups 1 to 15 of 30: type + for more"), -1) << r.screen.dump();
}

// ---- what each row is ----

// After a transfer, a restore and a second transfer into the same career:
// each row says what it is, the pilot's missions tell the versions apart,
// and number 1 undoes the last change, whatever the files' times say.
TEST(RestoreList, EachRowSaysWhatItIsAndTheFirstUndoesTheLastChange) {
    TestFolder folder;
    builder::Career veteran = careerOf("Hans Brandt", 3);
    veteran.roster[0].missions = 77;
    builder::Career fresh = careerOf("New Guy", 7);
    fresh.roster[0].missions = 2;
    folder.write("Career05.sve", veteran);
    folder.write("Career07.sve", fresh);
    const Bytes asItWas = folder.read("Career07.sve");

    transfer("05", "07");
    const Bytes transferred = folder.read("Career07.sve");
    setTime(folder, "Backup07.sve", minutesAgo(30));
    setTime(folder, "Career07.sve", minutesAgo(29));
    {
        Restore r;
        r.run("07", {"1\r", "y"});
        ASSERT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
    }
    ASSERT_EQ(folder.read("Career07.sve"), asItWas);
    setTime(folder, "Backup07.sve.1", minutesAgo(20));
    setTime(folder, "Career07.sve", minutesAgo(20));
    // The second transfer finds its backup equal to the career: that is its
    // backup, the last change's.
    transfer("05", "07");
    ASSERT_EQ(folder.read("Backup07.sve"), asItWas);
    ASSERT_FALSE(folder.has("Backup07.sve.2")) << "an equal backup kept a second time";

    Restore r;
    r.run("07", {"1\r", "y"});
    ASSERT_EQ(r.outcome, Outcome::end(0)) << r.screen.dump();
    const std::vector<std::string> rows = r.rowsOf(0);
    EXPECT_EQ(rows.at(5).rfind(" # 1► Backup07.sve    as it was before the transfer of ", 0), 0u) << rows.at(5);
    EXPECT_EQ(rows.at(6).rfind("      New Guy      06/39~12/41  2 missions ", 0), 0u) << rows.at(6);
    EXPECT_EQ(rows.at(7),
              " # 2► Backup07.sve.1  as it was before the restore of " + shown(changeTime("07", "Backup07.sve.1")))
        << rows.at(7);
    EXPECT_EQ(rows.at(8).rfind("      Hans Brandt  06/39~12/41  77 missions ", 0), 0u) << rows.at(8);
    // Number 1 undid the second transfer.
    EXPECT_EQ(folder.read("Career07.sve"), asItWas);
    EXPECT_EQ(folder.read("Backup07.sve.2"), transferred);
}
