/*
 * Types the answers to the two career questions and checks what the screen, the run's state and
 * the career files hold afterwards. A test first writes careers into a TestFolder, then gives a
 * PairRun the old and the new number. A refused pair comes back as BackToSelector; an accepted one
 * goes on into the service record review until the keys run out. Several tests compare file names
 * or bytes before and after, because choosing a pair has to leave the folder as it was. The last
 * test calls runTransfer itself, to see the run stop when the backup cannot be made.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "career_builder.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "system_disk.h"
#include "test_folder.h"
#include "transfer.h"

namespace fs = std::filesystem;

namespace {

const std::string kLastLine = " # of the last career (e.g. type 01 for career #01 or type XX";
const std::string kLastPrompt = "                       for the last 'BRELUN career', if any)   Your choice ? ";
const std::string kNextLine = " # of the next career (e.g. type 01 for career #01 or type XX";
const std::string kNextPrompt = "                       for the next 'BRELUN career', if any)   Your choice ? ";

// The console is built on the screen and the run on the console. Members are initialised in the
// order they are declared, so this order has to stay.
struct PairRun {
    MemoryTerminal screen;
    Console console{screen};
    TransferRun run{console, systemDisk(), {}};
    // Empty until selectCareerPair returns. It still holds GoOn after the keys run out in the
    // review, because the assignment is complete by then.
    std::optional<Decision> decision;
    bool reachedRoster = false;

    // Answers the two questions; the run either leaves at once or goes on
    // to the service record review, where the keys run out.
    void answer(const std::string& keys) {
        screen.type(keys);
        try {
            decision = selectCareerPair(run);
            if (decision == Decision::GoOn) reviewServiceRecord(run, enterRosterRecord(run));
        } catch (const InputEnded&) {
            // A count of 1 shows that enterRosterRecord ran before the keys ended, so the pair had
            // been accepted.
            reachedRoster = run.state.roster_count == 1;
        }
    }
};

builder::Career career(std::uint8_t side, bool addon = false) {
    builder::Career c;
    c.side = side;
    c.addon = addon;
    // Gives a different seed for each mix of side and slot kind used here: side 0 in the add-on
    // slot gives 3, side 2 in a numbered slot 14.
    c.seed = side * 7u + (addon ? 3u : 0u);
    return c;
}

builder::Career foreign() {
    builder::Career c;
    c.signature = 0;
    return c;
}

}  // namespace

TEST(SelectCareerPair, TheQuestionRowsInGreenAndARefusedAnswer) {
    TestFolder folder;
    folder.write("Career05.sve", foreign());  // so the questions stay on the screen
    folder.write("Career07.sve", career(1));
    PairRun r;
    r.console.printLine("listing above");
    // The comma gets the first answer refused, and only the prompt row is shown again, not the
    // line above it. The blank before 07 appears on the screen but is not kept in the slot.
    r.answer("01,02\r05\r 07\r");
    ASSERT_EQ(r.decision, Decision::BackToSelector);
    EXPECT_EQ(r.screen.rowTrimmed(0), "listing above");  // the screen is not cleared
    EXPECT_EQ(r.screen.rowTrimmed(1), "");
    EXPECT_EQ(r.screen.rowTrimmed(2), kLastLine);
    // The prompt leaves three columns: a longer answer runs on to the next row.
    EXPECT_EQ(r.screen.row(3), kLastPrompt + "01,");
    EXPECT_EQ(r.screen.rowTrimmed(4), "02");
    EXPECT_EQ(r.screen.rowTrimmed(5), "Redo from start");
    EXPECT_EQ(r.screen.rowTrimmed(6), kLastPrompt + "05");
    EXPECT_EQ(r.screen.rowTrimmed(7), kNextLine);
    // The prompt is 77 characters long, so the three typed ones fill the row of 80 exactly.
    EXPECT_EQ(r.screen.row(8), kNextPrompt + " 07");
    EXPECT_EQ(r.screen.cursorRow(), 9);  // the full row ends with Enter, no empty row
    for (int row = 2; row <= 8; ++row) EXPECT_EQ(r.screen.colourAt(row, 1), colour::kGreen) << row;
    EXPECT_EQ(r.run.state.old_slot, CareerSlot::parse("05"));
    EXPECT_EQ(r.run.state.new_slot, CareerSlot::parse("07"));
}

TEST(SelectCareerPair, NamesBackupAndTheTextsOfBothCareers) {
    TestFolder folder;
    builder::Career old = career(1);
    // Months count from 0, so 5 is June and 11 December, while 12 is already outside the table.
    // Year codes rise one per year: 0x93 is 1939 and 0x95 is 1941.
    old.start_year = 0x93;
    old.start_month = 5;
    old.current_year = 0x95;
    old.current_month = 11;
    old.unit_line1 = "No. 19 Squadron";
    old.unit_line2 = std::string(30, 'U');  // no 0 byte in its 24 bytes
    folder.write("Career05.sve", old);
    builder::Career fresh = career(2);
    fresh.current_year = 0x9F;  // out of the table
    fresh.current_month = 12;
    fresh.unit_line1 = "";
    fresh.unit_line2 = "56th Fighter Group";
    folder.write("Career07.sve", fresh);
    const auto freshBytes = folder.read("Career07.sve");

    PairRun r;
    r.answer("05\r07\r");
    ASSERT_TRUE(r.reachedRoster);
    const TransferState& s = r.run.state;
    EXPECT_EQ(s.old_slot, CareerSlot::parse("05"));
    EXPECT_EQ(s.new_slot, CareerSlot::parse("07"));
    EXPECT_EQ(s.old_side_text, "Allied/British");
    EXPECT_EQ(s.old_start_year_text, "1939");
    EXPECT_EQ(s.old_start_month_text, "June");
    EXPECT_EQ(s.old_current_year_text, "1941");
    EXPECT_EQ(s.old_current_month_text, "December");
    EXPECT_EQ(s.old_unit_line1, "No. 19 Squadron");
    EXPECT_EQ(s.old_unit_line2, std::string(24, 'U'));
    EXPECT_EQ(s.new_side_text, "Allied/American");
    EXPECT_EQ(s.new_current_year_text, "");
    EXPECT_EQ(s.new_current_month_text, "");
    EXPECT_EQ(s.new_unit_line1, "");
    EXPECT_EQ(s.new_unit_line2, "56th Fighter Group");
    EXPECT_EQ(s.roster_record_offset, 144805u);
    // The backup is made at the commit, at the end of the run: nothing yet.
    EXPECT_FALSE(folder.has("Backup07.sve"));
    EXPECT_EQ(folder.read("Career07.sve"), freshBytes);
}

TEST(SelectCareerPair, TheAddOnShiftFollowsTheSlot) {
    struct Case {
        const char* oldSlot;
        const char* newSlot;
        bool oldAddon, newAddon;
        const char* backup;
    };
    // The same two files serve every case and only their roles change, so the shift has to come
    // from the slot and not from being the old or the new career. "Xx" shows that the case of the
    // letters does not matter.
    const Case cases[] = {
        {"XX", "03", true, false, "Backup03.sve"},
        {"03", "XX", false, true, "BackupXX.sve"},
        {"Xx", "03", true, false, "Backup03.sve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oldSlot) + " " + c.newSlot);
        TestFolder folder;
        builder::Career addon = career(0, true);
        addon.start_year = 0x9A;
        addon.unit_line1 = "JG 300";
        builder::Career numbered = career(2);
        numbered.start_year = 0x92;
        numbered.unit_line1 = "4th FG";
        folder.write("CareerXX.sve", addon);
        folder.write("Career03.sve", numbered);
        PairRun r;
        r.answer(std::string(c.oldSlot) + "\r" + c.newSlot + "\r");
        ASSERT_TRUE(r.reachedRoster);
        const TransferState& s = r.run.state;
        EXPECT_EQ(s.old_slot->shift(), c.oldAddon ? 5760u : 0u);
        EXPECT_EQ(s.new_slot->shift(), c.newAddon ? 5760u : 0u);
        // The side is read at offset 42 and the dates at the shifted offsets.
        EXPECT_EQ(s.old_side_text, c.oldAddon ? "Axis" : "Allied/American");
        EXPECT_EQ(s.old_start_year_text, c.oldAddon ? "1946" : "1938");
        EXPECT_EQ(s.old_unit_line1, c.oldAddon ? "JG 300" : "4th FG");
        EXPECT_EQ(s.new_unit_line1, c.newAddon ? "JG 300" : "4th FG");
        EXPECT_EQ(s.new_slot->backupName(), c.backup);
    }
}

// A refused pair makes no file: no backup is made for a transfer that
// does not happen.
TEST(SelectCareerPair, AForeignOldCareerReturnsWithNoFileMade) {
    TestFolder folder;
    folder.write("Career05.sve", foreign());
    folder.write("Career07.sve", career(0));
    const auto before = folder.names();
    PairRun r;
    r.answer("05\r07\r");
    EXPECT_EQ(r.decision, Decision::BackToSelector);
    EXPECT_EQ(folder.names(), before);
}

TEST(SelectCareerPair, ANewCareerWithoutAFileReturnsWithNoFileMade) {
    TestFolder folder;
    folder.write("Career05.sve", career(0));
    const auto before = folder.names();
    // "09" is well formed but has no file; the others are empty, blank, too short or contain path
    // characters. Every one of them has to end like a missing career.
    for (const char* slot : {"09", "", "7", "../Career05", "sub/05", "C:05", "05\\..", "  "}) {
        SCOPED_TRACE(slot);
        PairRun r;
        r.answer(std::string("05\r") + slot + "\r");
        EXPECT_EQ(r.decision, Decision::BackToSelector);
        EXPECT_EQ(folder.names(), before);
        // Nothing to lock: not even the slot's lock file is made.
        EXPECT_TRUE(folder.lockFiles().empty());
    }
}

TEST(SelectCareerPair, APathInTheOldSlotReachesNoFileOutsideTheFolder) {
    TestFolder outer;
    outer.write("Career05.sve", career(0));
    fs::create_directory(outer.path() / "savedata");
    fs::current_path(outer.path() / "savedata");
    // The name is relative, so this file lands in savedata, now the current directory, while
    // Career05.sve stays one level up.
    builder::writeFile("Career07.sve", builder::build(career(1)));
    PairRun r;
    r.answer("/../Career05\r07\r");  // CAREER/../CAREER05.SVE
    EXPECT_EQ(r.decision, Decision::BackToSelector);
    // Leaves the subfolder again before outer is destroyed at the end of the test.
    fs::current_path(outer.path());
}

TEST(SelectCareerPair, ANewCareerTooShortToHoldTheRosterIsNotTaken) {
    TestFolder folder;
    folder.write("Career05.sve", career(0));
    builder::Career shortOne = career(1);
    // The roster starts at 144805, so this size leaves 1195 bytes for it: 15 records of 78 bytes
    // and 25 bytes of a sixteenth.
    shortOne.size = 146000;
    folder.write("Career07.sve", shortOne);
    const auto before = folder.read("Career07.sve");
    PairRun r;
    r.answer("05\r07\r");
    EXPECT_EQ(r.decision, Decision::BackToSelector);
    EXPECT_EQ(folder.read("Career07.sve"), before);
}

TEST(SelectCareerPair, ABackupThatCannotBeMadeEndsTheRunBeforeAnythingElse) {
    TestFolder folder;
    folder.write("Career05.sve", career(0));
    folder.write("Career07.sve", career(1));
    const auto before = folder.read("Career07.sve");
    // A directory that already has the backup's name keeps a file of that name from being created.
    fs::create_directory(folder.path() / "Backup07.sve");
    PairRun r;
    // The y would answer the review. It has to be still waiting at the end, which shows that the
    // run stopped before that question.
    r.screen.type("05\r07\ry");
    try {
        runTransfer(r.console, r.run.disk);
        FAIL() << "the run went on without a backup";
    } catch (const PlatformError& e) {
        EXPECT_NE(std::string(e.what()).find("Backup07.sve"), std::string::npos) << e.what();
    }
    EXPECT_EQ(folder.read("Career07.sve"), before);
    EXPECT_TRUE(r.screen.inputLeft());  // the review never asked
}
