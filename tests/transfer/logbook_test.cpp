// The logbook carry-over, driven through its dialogue against an in-memory
// screen, on career files built byte by byte. Offsets are spelled out here
// as plain numbers on purpose: they check the layout table independently.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "career_builder.h"
#include "checks.h"
#include "console.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "system_disk.h"
#include "test_folder.h"
#include "transfer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The logbook block runs from 143504 to 144786, both included: two lead bytes, one count byte,
// then 80 slots of 16 bytes, so 2 + 1 + 1280 = 1283 bytes. Changing one of these numbers means
// changing the others with it, and also the offsets that some tests below write out in full.
constexpr std::size_t kLead = 143504;
constexpr std::size_t kCount = 143506;
constexpr std::size_t kSlot0 = 143507;
constexpr std::size_t kSlotSize = 16;
constexpr std::size_t kBlockLast = 144786;
// Added to each offset of the block when the career is the add-on one: the lead bytes then stand
// at 143504 + 5760 = 149264.
constexpr std::size_t kAddon = 5760;

constexpr std::uint8_t kOldMark = 0xA0;
constexpr std::uint8_t kNewMark = 0xB0;

// Slot 3 of an ordinary career starts at 143507 + 48 = 143555, and slot 79 at 144771, so its
// sixteenth byte is kBlockLast. The slot number is not checked against 79.
std::size_t slotAt(std::size_t slot, std::size_t shift) { return kSlot0 + kSlotSize * slot + shift; }

// A slot that tells its career and its place: byte 1 the career's mark,
// byte 2 the slot number, the rest mixed from both.
builder::LogbookEntry slotEntry(std::uint8_t event, std::uint8_t mark, int slot) {
    builder::LogbookEntry e{};
    e[0] = event;
    e[1] = mark;
    e[2] = static_cast<std::uint8_t>(slot);
    // The sum is cut to one byte: for mark 0xA0, slot 20 and j = 3 it is 160 + 100 + 51 = 311,
    // stored as 55. Neighbouring slots differ by 5 in each of these bytes, so a copy that is one
    // slot off shows up in the comparison.
    for (std::size_t j = 3; j < e.size(); ++j) e[j] = static_cast<std::uint8_t>(mark + slot * 5 + j * 17);
    return e;
}

// Eighty slots, every one with a mission_event that is not 0.
std::vector<builder::LogbookEntry> fullLogbook(std::uint8_t mark) {
    std::vector<builder::LogbookEntry> slots;
    // Events run from 1 to 80; starting from s instead of s + 1 would give slot 0 an event of 0.
    for (int s = 0; s < 80; ++s) slots.push_back(slotEntry(static_cast<std::uint8_t>(s + 1), mark, s));
    return slots;
}

// Eighty slots whose mission_event is 0 except in `events`.
std::vector<builder::LogbookEntry> logbookWithEvents(const std::vector<int>& events) {
    std::vector<builder::LogbookEntry> slots;
    for (int s = 0; s < 80; ++s) {
        const bool notable = std::find(events.begin(), events.end(), s) != events.end();
        // Slot 7 gets 0xFF rather than 8, so that a notable event is tested at the top of the
        // byte's range as well as with small values.
        const std::uint8_t event = !notable ? 0 : (s == 7 ? 0xFF : static_cast<std::uint8_t>(s + 1));
        // Slots without an event still carry their mark and number, so one that is kept by mistake
        // cannot pass for an empty slot.
        slots.push_back(slotEntry(event, kOldMark, s));
    }
    return slots;
}

// The count is independent of the slots: all eighty are filled whatever it says. With a count of
// 12, slots 12 to 79 still hold recognisable bytes, which lets the tests see whether slots past
// the count are moved or left alone.
builder::Career oldCareer(std::uint8_t count, bool addon = false) {
    builder::Career c;
    c.addon = addon;
    c.seed = 5;
    c.logbook_lead = {0x11, 0x22};
    c.logbook_count = count;
    c.logbook = fullLogbook(kOldMark);
    return c;
}

// Lead bytes, count and mark differ from those of oldCareer, so each byte of the result shows
// which career it came from. No case of options F, S or W expects a count of 9, so a count left
// unwritten by mistake is noticed.
builder::Career newCareer(bool addon = false) {
    builder::Career c;
    c.addon = addon;
    c.seed = 7;
    c.side = 1;
    c.logbook_lead = {0x33, 0x44};
    c.logbook_count = 9;
    c.logbook = fullLogbook(kNewMark);
    return c;
}

// Copies all 16 bytes of a slot; the two shifts are separate because one career may be the add-on
// and the other not. Both images must reach the end of their slot, since nothing here checks the
// size.
void copySlot(Bytes& to, std::size_t toSlot, std::size_t toShift, const Bytes& from, std::size_t fromSlot,
              std::size_t fromShift) {
    std::copy_n(from.begin() + static_cast<long>(slotAt(fromSlot, fromShift)), kSlotSize,
                to.begin() + static_cast<long>(slotAt(toSlot, toShift)));
}

// What option F makes of the new career: count n, new slot s = old slot
// s + d for s up to 79 - d, byte 143505 from 143505 + 16 d, nothing else.
Bytes afterKeepingNewest(const Bytes& before, const Bytes& old, std::size_t count, std::size_t n, std::size_t oldShift,
                         std::size_t newShift) {
    // Only 80 slots exist, so a larger count is treated as 80: count 90 with n = 79 gives d = 1,
    // not 11. The caller must pass an n no larger than that limit, or the unsigned subtraction
    // wraps around.
    const std::size_t d = std::min<std::size_t>(count, 80) - n;
    Bytes expected = before;
    // The second lead byte moves along with the slots. For d = 7 it comes from 143505 + 112 =
    // 143617, which is byte 14 of old slot 6, two bytes before slot 7 begins.
    expected[kLead + 1 + newShift] = old[kLead + 1 + 16 * d + oldShift];
    expected[kCount + newShift] = static_cast<std::uint8_t>(n);
    // The move goes on to old slot 79 and does not stop at the n counted missions. New slots above
    // 79 - d are left as they are in `before`; with d = 80 the loop does not run and no slot
    // moves.
    for (std::size_t s = 0; s + d <= 79; ++s) copySlot(expected, s, newShift, old, s + d, oldShift);
    return expected;
}

// A test calls prepare first, then types its keys, then runs the dialogue with runToFarewell or
// runUntilInputEnds, and at the end compares newAfter with an image built from newBefore and
// oldBefore. Both run helpers also check that the old career's file is untouched.
class LogbookTest : public ::testing::Test {
protected:
    // Writes both careers, reads them back as the images to compare with, and fills in the state
    // the dialogue and the farewell need, so that no earlier stage has to run. At most one of the
    // two may be an add-on career: both would be named CareerXX.sve, and the second write would
    // land on the first.
    void prepare(const builder::Career& oldOne, const builder::Career& newOne) {
        oldName_ = oldOne.addon ? "CareerXX.sve" : "Career05.sve";
        newName_ = newOne.addon ? "CareerXX.sve" : "Career07.sve";
        folder.write(oldName_, oldOne);
        folder.write(newName_, newOne);
        oldBefore = folder.read(oldName_);
        newBefore = folder.read(newName_);
        TransferState& s = run.state;
        s.old_slot = CareerSlot::parse(oldOne.addon ? "XX" : "05");
        // The add-on slot is given in lower case here although the file is written as
        // CareerXX.sve, so the two spellings have to lead to one file.
        s.new_slot = CareerSlot::parse(newOne.addon ? "xx" : "07");
        s.old_side = Side::Axis;
        s.old_side_text = "Axis";
        s.new_side = Side::British;
        s.new_side_text = "Allied/British";
        s.service_record.name = "Hans Brandt         ";
        s.service_record.rank = 1;
        s.roster_record_offset = 146209;
        s.roster_count = 18;
        // The careers as the pair's selection reads them.
        FolderLookups lookups(run.disk.files());
        run.old_career = CareerFile::openPresent(lookups, s.old_slot->careerName());
        run.new_career.take(lookups, *s.new_slot);
    }

    // Runs the dialogue to its end with the keys typed so far, and the
    // farewell after it.
    void runToFarewell() {
        carryLogbook(run);
        const Outcome outcome = sayFarewell(run);
        EXPECT_EQ(outcome, Outcome::end(0));
        EXPECT_EQ(terminal.rowTrimmed(2), " Good Luck Pilot Officer Hans Brandt") << terminal.dump();
        EXPECT_TRUE(sameBytes(oldBefore, folder.read(oldName_))) << "the old career was written";
    }

    // Runs the dialogue until it waits for a key that never comes.
    void runUntilInputEnds() {
        // Running out of keys is the expected end here. It leaves the screen standing at the
        // question under test, and a dialogue that finishes without asking for another key fails
        // the test.
        EXPECT_THROW(carryLogbook(run), InputEnded);
        EXPECT_TRUE(sameBytes(oldBefore, folder.read(oldName_))) << "the old career was written";
    }

    // What the stage made of the new career: its image (the file changes
    // only at the run's commit).
    Bytes newAfter() const { return run.new_career.file().bytes(); }

    // Members are built in this order and destroyed in reverse. The console is built on the
    // terminal and the run on the console, so neither may be moved above what it uses.
    TestFolder folder;
    MemoryTerminal terminal;
    Console console{terminal};
    TransferRun run{console, systemDisk(), TransferState{}};
    std::string oldName_;
    std::string newName_;
    Bytes oldBefore;
    Bytes newBefore;
};

// --- the dialogue's screens ---------------------------------------------

struct ScreenCase {
    // The name also becomes part of the test's name, where GoogleTest accepts only letters, digits
    // and underscores.
    const char* name;
    std::uint8_t count;
    const char* countLine;
    const char* leftLine;
};
// A case shows as its name in test listings and failure lines.
void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

// LogbookTest already derives from ::testing::Test for the plain TEST_F cases, so the parameter is
// added through WithParamInterface; TestWithParam would bring in a second Test base.
class LogbookScreenTest : public LogbookTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(LogbookScreenTest, OpeningScreenAndOptionsStandRowByRow) {
    const ScreenCase& c = GetParam();
    prepare(oldCareer(c.count), newCareer());
    // Keys that are no answer are taken and ignored; a lower-case c answers.
    terminal.type("x\r1Y");
    terminal.typeExtended(scan::kF1);
    terminal.type("c");
    runUntilInputEnds();

    // The index in this list is the screen row, so the blank entries count. The c has been
    // accepted by now, which is why the second question, rows 17 to 19, is on the screen together
    // with the first.
    const std::vector<std::string> rows = {
        "",
        "",
        " Mmmh ... one last thing :",
        "",
        "",
        "",
        c.countLine,
        "",
        "",
        "   Do you want to copy (C) all or part of this listing on your new logbook",
        "   or not (N) ?",
        "",
        "",
        "",
        "   CAUTION : the logbook of a career can list a maximum of 80 missions.",
        c.leftLine,
        "",
        "   Do you want to keep the whole listing (W); a fixed number of missions (F)",
        "   or only the missions from which you got medals, promotions & transfers (S) ?",
        "   Note : Option 3 (S) is recommended in most cases",
        "",
    };
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        EXPECT_EQ(terminal.rowTrimmed(r), rows[r]) << "row " << r << "\n" << terminal.dump();
    }
    EXPECT_EQ(terminal.cursorRow(), 20);
    EXPECT_EQ(terminal.cursorColumn(), 0);

    // White for the report, green for the questions, yellow for the keys.
    EXPECT_EQ(terminal.colourAt(2, 1), 7);
    EXPECT_EQ(terminal.colourAt(6, 3), 7);
    // Looks at the character after the start of the match: for "(C)" that is the letter itself,
    // for " ?" the question mark and not the blank. Text that is not found gives -1, which equals
    // none of the expected colours.
    auto colourOf = [&](int r, const std::string& text, std::size_t from = 0) {
        const std::size_t at = terminal.row(r).find(text, from);
        return at == std::string::npos ? -1 : terminal.colourAt(r, static_cast<int>(at) + 1);
    };
    EXPECT_EQ(colourOf(9, "Do you"), 2);
    EXPECT_EQ(colourOf(9, "(C)"), 14);
    EXPECT_EQ(colourOf(9, "all or part"), 2);
    EXPECT_EQ(colourOf(10, "or not"), 2);
    EXPECT_EQ(colourOf(10, "(N)"), 14);
    EXPECT_EQ(colourOf(10, " ?", 12), 2);
    EXPECT_EQ(colourOf(14, "CAUTION"), 7);
    EXPECT_EQ(colourOf(15, "There are"), 7);
    EXPECT_EQ(colourOf(17, "Do you"), 2);
    EXPECT_EQ(colourOf(17, "(W)"), 14);
    EXPECT_EQ(colourOf(17, "a fixed"), 2);
    EXPECT_EQ(colourOf(17, "(F)"), 14);
    EXPECT_EQ(colourOf(18, "or only"), 2);
    EXPECT_EQ(colourOf(18, "(S)"), 14);
    EXPECT_EQ(colourOf(19, "Note"), 7);
    EXPECT_EQ(terminal.colour(), 7);
    // Choosing C alone must leave the new career untouched; a write may only follow the answer to
    // the second question.
    EXPECT_FALSE(run.new_career.changed());
    EXPECT_TRUE(sameBytes(newBefore, newAfter()));
}

// The missions left are 80 minus the count, with no lower limit: 12 gives 68 and 90 gives -10. The
// number fills three columns directly after "are", so " 68" seems to have a blank before it while
// "-10" touches the word.
INSTANTIATE_TEST_SUITE_P(
    Counts, LogbookScreenTest,
    ::testing::Values(ScreenCase{"Twelve", 12, "   You have 12 missions listed in the logbook of your last campaign.",
                                 "             There are 68 missions left in the logbook for the new campaign."},
                      ScreenCase{"None", 0, "   You have 0 missions listed in the logbook of your last campaign.",
                                 "             There are 80 missions left in the logbook for the new campaign."},
                      // A count past the 80 slots is shown as it stands.
                      ScreenCase{"Ninety", 90, "   You have 90 missions listed in the logbook of your last campaign.",
                                 "             There are-10 missions left in the logbook for the new campaign."}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LogbookTest, FixedNumberQuestionIsGreenAndPromptsForANumber) {
    prepare(oldCareer(12), newCareer());
    terminal.type("CF");
    runUntilInputEnds();
    EXPECT_EQ(terminal.rowTrimmed(20), "");
    EXPECT_EQ(terminal.rowTrimmed(21), "   Enter the number of the missions you want to be left on the logbook");
    EXPECT_EQ(terminal.rowTrimmed(22), "   (the newest missions will be saved) ?");
    EXPECT_EQ(terminal.colourAt(21, 3), 2);
    EXPECT_EQ(terminal.colourAt(22, 3), 2);
    EXPECT_EQ(terminal.cursorRow(), 22);
    // The question's text ends in column 39, so one blank separates it from the number the player
    // types.
    EXPECT_EQ(terminal.cursorColumn(), 41);
}

// The first n refuses the copy, the second refuses the erase, which leads back to the opening
// screen. The keys mix upper and lower case, so both are tested as answers to both questions.
TEST_F(LogbookTest, NoThenNoDrawsTheOpeningScreenAgainInGreen) {
    prepare(oldCareer(12), newCareer());
    terminal.type("nn");
    int idle = 0;
    terminal.onIdle = [&] {
        // The checks belong to the first wait after "nn", when the opening screen has just been
        // redrawn. A later wait would show another screen, so it is neither checked nor given
        // keys.
        if (idle++ != 0) return;
        // The screen was cleared and drawn anew, in the green the erase
        // question left.
        EXPECT_EQ(terminal.rowTrimmed(0), "");
        EXPECT_EQ(terminal.rowTrimmed(2), " Mmmh ... one last thing :") << terminal.dump();
        EXPECT_EQ(terminal.rowTrimmed(6), "   You have 12 missions listed in the logbook of your last campaign.");
        EXPECT_EQ(terminal.colourAt(2, 1), 2);
        EXPECT_EQ(terminal.colourAt(6, 3), 2);
        EXPECT_EQ(terminal.rowTrimmed(12), "");
        EXPECT_TRUE(sameBytes(newBefore, newAfter())) << "written before the answer";
        terminal.type("Ny");
    };
    runToFarewell();

    // The erase: the whole block 0, everything else as it was.
    Bytes expected = newBefore;
    // The end of the range is exclusive, hence the + 1: without it the last byte of slot 79 would
    // be expected to keep its old value.
    std::fill(expected.begin() + kLead, expected.begin() + kBlockLast + 1, 0);
    EXPECT_TRUE(sameBytes(expected, newAfter()));
    EXPECT_TRUE(run.new_career.changed());
}

TEST_F(LogbookTest, EraseQuestionRows) {
    prepare(oldCareer(12), newCareer());
    terminal.type("N");
    runUntilInputEnds();
    EXPECT_EQ(terminal.rowTrimmed(12), "");
    EXPECT_EQ(terminal.rowTrimmed(13), "");
    EXPECT_EQ(terminal.rowTrimmed(14), "   Do you really want to erase the listing ? (Y/N)");
    EXPECT_EQ(terminal.colourAt(14, 3), 2);
    // Column 45 is the opening bracket of "(Y/N)": the key hint is yellow and the question before
    // it green.
    EXPECT_EQ(terminal.colourAt(14, 45), 14);
    EXPECT_EQ(terminal.cursorRow(), 15);
    // Green stays the current colour after this question, and that is why the opening screen comes
    // back in green when the erase is refused.
    EXPECT_EQ(terminal.colour(), 2);
}

// --- option F -------------------------------------------------------------

TEST_F(LogbookTest, KeepFiveOfTwelveMovesTheSlotsUp) {
    prepare(oldCareer(12), newCareer());
    terminal.type("CF5\r");
    runToFarewell();
    const Bytes after = newAfter();

    // d = 7: new slots 0 to 4 are old 7 to 11, 5 to 72 are old 12 to 79.
    for (int s = 0; s <= 72; ++s) {
        // Bytes 1 and 2 name the career and the old slot, so a failure here says which slot was
        // misplaced; the comparison of all 16 bytes then covers the rest of it.
        const std::size_t at = slotAt(s, 0);
        EXPECT_EQ(after[at + 1], kOldMark) << "slot " << s;
        EXPECT_EQ(after[at + 2], s + 7) << "slot " << s;
        EXPECT_TRUE(std::equal(after.begin() + at, after.begin() + at + 16, oldBefore.begin() + slotAt(s + 7, 0)))
            << "slot " << s;
    }
    // 73 to 79 keep the new career's own.
    for (int s = 73; s <= 79; ++s) {
        EXPECT_EQ(after[slotAt(s, 0) + 1], kNewMark) << "slot " << s;
        EXPECT_EQ(after[slotAt(s, 0) + 2], s) << "slot " << s;
    }
    EXPECT_EQ(after[143506], 5);
    EXPECT_EQ(after[143504], 0x33) << "the first lead byte is not written";
    EXPECT_EQ(after[143505], oldBefore[143505 + 16 * 7]);

    // The same result once more, with plain offsets and without afterKeepingNewest, so that a
    // mistake in that helper cannot hide one in the dialogue. Old 143619 is 143507 + 7 * 16, and
    // the 1168 bytes up to 144786 are 73 slots.
    Bytes expected = newBefore;
    expected[143505] = oldBefore[143617];
    expected[143506] = 5;
    std::copy(oldBefore.begin() + 143619, oldBefore.begin() + 144787, expected.begin() + 143507);
    EXPECT_TRUE(sameBytes(expected, after));
    EXPECT_TRUE(run.new_career.changed());
}

// `typed` follows the keys "cf" and may hold more than one line; `kept` is the number finally
// accepted, so for "2.5\r5\r" it is 5.
struct KeepCase {
    const char* name;
    std::uint8_t count;
    const char* typed;
    std::size_t kept;
};
void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.name; }

class KeepNewestTest : public LogbookTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepNewestTest, WritesCountLeadByteAndMovedSlotsOnly) {
    const KeepCase& c = GetParam();
    prepare(oldCareer(c.count), newCareer());
    terminal.type("cf");
    terminal.type(c.typed);
    runToFarewell();
    EXPECT_TRUE(sameBytes(afterKeepingNewest(newBefore, oldBefore, c.count, c.kept, 0, 0), newAfter()));
}

// Input that is not a whole number, such as "3 " or "2.5", is asked for again on the spot. Keeping
// 0 of 12 still moves old slots 12 to 79 into new slots 0 to 67, although the count becomes 0.
// Keeping 0 of 90 gives d = 80: no slot moves, and the lead byte comes from 143505 + 1280 =
// 144785.
INSTANTIATE_TEST_SUITE_P(
    Answers, KeepNewestTest,
    ::testing::Values(KeepCase{"ZeroOfTwelve", 12, "0\r", 0}, KeepCase{"EmptyLineIsZero", 12, "\r", 0},
                      KeepCase{"BlanksBeforeTheNumber", 12, "  3\r", 3},
                      KeepCase{"BlanksAfterTheNumberAreRefusedAndAskedAgain", 12, "3 \r4\r", 4},
                      KeepCase{"FractionIsRefusedAndAskedAgain", 12, "2.5\r5\r", 5},
                      KeepCase{"SeventyNineOfEighty", 80, "79\r", 79}, KeepCase{"ZeroOfEighty", 80, "0\r", 0},
                      KeepCase{"CountNinetyStandsForEighty", 90, "79\r", 79}, KeepCase{"ZeroOfNinety", 90, "0\r", 0}),
    [](const auto& p) { return std::string(p.param.name); });

struct RefusedCase {
    const char* name;
    std::uint8_t count;
    const char* typed;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class KeepRefusedTest : public LogbookTest, public ::testing::WithParamInterface<RefusedCase> {};

// A whole number outside the range is handled differently from unreadable input: the dialogue goes
// back to its first question instead of repeating the one for the number. The range ends one below
// the count, or below 80 if the count is larger.
TEST_P(KeepRefusedTest, BringsTheOpeningScreenBackInGreenAndWritesNothing) {
    const RefusedCase& c = GetParam();
    prepare(oldCareer(c.count), newCareer());
    terminal.type("CF");
    terminal.type(c.typed);
    runUntilInputEnds();
    EXPECT_EQ(terminal.rowTrimmed(2), " Mmmh ... one last thing :") << terminal.dump();
    EXPECT_EQ(terminal.colourAt(2, 1), 2);
    EXPECT_EQ(terminal.colourAt(6, 3), 2);
    EXPECT_EQ(terminal.rowTrimmed(9), "   Do you want to copy (C) all or part of this listing on your new logbook");
    // The first question waits in row 12, while the second waits in row 20 and the number prompt
    // in row 22, so the row tells which of them is waiting.
    EXPECT_EQ(terminal.cursorRow(), 12) << "waiting at the first question again";
    EXPECT_FALSE(run.new_career.changed());
    EXPECT_TRUE(sameBytes(newBefore, newAfter()));
}

// With a count of 12 the numbers 0 to 11 are accepted, so 12 itself is refused. With a count of 0
// no number is left, and even 0, or the empty line that stands for it, is refused.
INSTANTIATE_TEST_SUITE_P(Answers, KeepRefusedTest,
                         ::testing::Values(RefusedCase{"TheWholeCount", 12, "12\r"},
                                           RefusedCase{"MoreThanTheCount", 12, "13\r"},
                                           RefusedCase{"MinusOne", 12, "-1\r"}, RefusedCase{"ZeroOfNone", 0, "0\r"},
                                           RefusedCase{"EmptyLineOfNone", 0, "\r"},
                                           // Only 80 slots exist to keep from.
                                           RefusedCase{"EightyOfNinety", 90, "80\r"},
                                           // Too large to hold, but a number all the same.
                                           RefusedCase{"BeyondAnyCount", 12, "99999999999999999999\r"}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- option S -------------------------------------------------------------

struct EventCase {
    const char* name;
    std::uint8_t count;
    // The old slots with an event that is not 0, in rising order; the test expects them in the new
    // logbook in this same order.
    std::vector<int> events;
    std::size_t leadFrom;  // the old offset the two lead bytes come from
};
void PrintTo(const EventCase& c, std::ostream* out) { *out << c.name; }

class KeepEventsTest : public LogbookTest, public ::testing::WithParamInterface<EventCase> {};

// Kept slots are packed from slot 0 upwards: events {3, 7, 79} become new slots 0, 1 and 2, with a
// count of 3. Unlike option F, nothing of the new career's own logbook remains, because the rest
// of the block is cleared.
TEST_P(KeepEventsTest, GathersNotableSlotsAndClearsTheRest) {
    const EventCase& c = GetParam();
    builder::Career old = oldCareer(c.count);
    old.logbook = logbookWithEvents(c.events);
    prepare(old, newCareer());
    terminal.type("Cs");
    runToFarewell();

    Bytes expected = newBefore;
    std::fill(expected.begin() + kLead, expected.begin() + kBlockLast + 1, 0);
    // With no notable mission there is no first kept slot to take the lead bytes from, so they
    // stay 0 and the result equals an erased logbook. The `leadFrom` of that case is not used.
    if (!c.events.empty()) {
        expected[143504] = oldBefore[c.leadFrom];
        expected[143505] = oldBefore[c.leadFrom + 1];
    }
    expected[143506] = static_cast<std::uint8_t>(c.events.size());
    for (std::size_t m = 0; m < c.events.size(); ++m) copySlot(expected, m, 0, oldBefore, c.events[m], 0);
    EXPECT_TRUE(sameBytes(expected, newAfter()));
    EXPECT_TRUE(run.new_career.changed());
}

// With all eighty slots kept nothing moves, so the expected block equals the old one from its lead
// bytes to slot 79.
std::vector<int> allSlots() {
    std::vector<int> v;
    for (int s = 0; s < 80; ++s) v.push_back(s);
    return v;
}

// The lead bytes come from 143504 + 16 * (first kept slot), the two bytes at the same distance
// before that slot as the lead bytes are before slot 0. For {1, 40} that is 143520.
INSTANTIATE_TEST_SUITE_P(Logbooks, KeepEventsTest,
                         ::testing::Values(EventCase{"SlotsZeroThreeSeven", 12, {0, 3, 7}, 143504},
                                           // The first kept slot is 3: bytes 13 and 14 of slot 2.
                                           EventCase{"SlotsThreeSevenSeventyNine", 80, {3, 7, 79}, 143504 + 16 * 3},
                                           EventCase{"NoNotableMission", 12, {}, 0},
                                           EventCase{"EverySlot", 80, allSlots(), 143504},
                                           EventCase{"CountNinety", 90, {1, 40}, 143504 + 16 * 1}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- option W -------------------------------------------------------------

struct WholeCase {
    const char* name;
    std::uint8_t count;
    // The last listed slot's final byte, 143507 + 16 * count - 1: for 3 missions 143554. For 90
    // the sum would be 144946, beyond the block, so the copy ends at 144786.
    std::size_t lastWritten;  // 0: nothing written
    std::uint8_t countWritten;
};
void PrintTo(const WholeCase& c, std::ostream* out) { *out << c.name; }

class CopyWholeTest : public LogbookTest, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(CopyWholeTest, CopiesLeadCountAndListedSlots) {
    const WholeCase& c = GetParam();
    prepare(oldCareer(c.count), newCareer());
    terminal.type("Cw");
    runToFarewell();

    Bytes expected = newBefore;
    if (c.lastWritten != 0) {
        // One stretch covers the lead bytes, the count and the listed slots; slots after it keep
        // the new career's bytes.
        std::copy(oldBefore.begin() + kLead, oldBefore.begin() + c.lastWritten + 1, expected.begin() + kLead);
        // Differs from the copied byte only for a count of 90, where the old career says 90 and
        // the new one must say 80.
        expected[kCount] = c.countWritten;
    }
    EXPECT_TRUE(sameBytes(expected, newAfter()));
    // An old logbook with no missions leaves the new one as it was, its count of 9 included, and
    // the career must not be marked as changed.
    EXPECT_EQ(run.new_career.changed(), c.lastWritten != 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, CopyWholeTest,
                         ::testing::Values(WholeCase{"Three", 3, 143554, 3}, WholeCase{"NoneWritesNothing", 0, 0, 0},
                                           WholeCase{"Eighty", 80, 144786, 80},
                                           // The copy stops at the block's end and counts what it copied.
                                           WholeCase{"NinetyStopsAtTheBlock", 90, 144786, 80}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- the add-on career ----------------------------------------------------

struct AddonCase {
    const char* name;
    bool oldAddon;
    bool newAddon;
};
void PrintTo(const AddonCase& c, std::ostream* out) { *out << c.name; }

class LogbookAddonTest : public LogbookTest, public ::testing::WithParamInterface<AddonCase> {};

TEST_P(LogbookAddonTest, KeepNewestReadsAndWritesAtTheShiftedBlock) {
    const AddonCase& c = GetParam();
    prepare(oldCareer(12, c.oldAddon), newCareer(c.newAddon));
    terminal.type("CF5\r");
    runToFarewell();
    // The shifts are chosen separately for reading and writing. Each case has just one add-on
    // career, so code that used one shift for both sides would fail.
    const std::size_t oldShift = c.oldAddon ? kAddon : 0;
    const std::size_t newShift = c.newAddon ? kAddon : 0;
    const Bytes after = newAfter();
    EXPECT_EQ(after[143506 + newShift], 5);
    EXPECT_EQ(after[slotAt(0, newShift) + 2], 7);
    EXPECT_TRUE(sameBytes(afterKeepingNewest(newBefore, oldBefore, 12, 5, oldShift, newShift), after));
}

INSTANTIATE_TEST_SUITE_P(Slots, LogbookAddonTest,
                         ::testing::Values(AddonCase{"NewInSlotXX", false, true},
                                           AddonCase{"OldInSlotXX", true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LogbookTest, EraseInSlotXXClearsTheShiftedBlock) {
    prepare(oldCareer(12), newCareer(true));
    terminal.type("NY");
    runToFarewell();
    Bytes expected = newBefore;
    // These are the ends of the block moved by 5760: 143504 becomes 149264 and 144786 becomes
    // 150546.
    std::fill(expected.begin() + 149264, expected.begin() + 150546 + 1, 0);
    EXPECT_TRUE(sameBytes(expected, newAfter()));
}

// --- a write that fails ---------------------------------------------------

TEST_F(LogbookTest, FailedWriteEndsTheStepAndLeavesTheFileAsItWas) {
    // A new career that ends inside its logbook block: the write is refused
    // whole, and the failure goes on to the program's report.
    builder::Career shortCareer = newCareer();
    // The size falls inside the block: its first 96 bytes, 143504 to 143599, exist and the other
    // 1187 do not. A write that stopped at the end of the file would clear those 96 bytes, which
    // the comparisons below would notice.
    shortCareer.size = 143600;
    prepare(oldCareer(12), shortCareer);
    terminal.type("NY");
    EXPECT_THROW(carryLogbook(run), PlatformError);
    EXPECT_FALSE(run.new_career.changed()) << "a write refused whole changed the image";
    EXPECT_TRUE(sameBytes(newBefore, newAfter()));
    EXPECT_TRUE(sameBytes(newBefore, folder.read(newName_)));
    // The farewell would put its own line in row 2, so finding the opening line still there shows
    // that the dialogue stopped at the failure.
    EXPECT_EQ(terminal.rowTrimmed(2), " Mmmh ... one last thing :") << "no farewell after a failure";
}

}  // namespace
