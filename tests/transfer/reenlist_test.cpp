// The re-enlistment dialogue, and the one write step that carries the
// player's record and the head block into the new career.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transfer_fixture.h"

namespace {

// The source career. Its one pilot becomes record 0, the record that the signature copies into the
// new career.
builder::Career oldCareer(std::uint8_t side = 0) {
    builder::Career c;
    c.side = side;
    c.seed = 31;
    c.unit_line1 = "JG 26";
    c.unit_line2 = "II. Gruppe";
    // byte 36 holds 3 and byte 38 holds 0: both must come out reset.
    c.roster = {
        builder::Pilot{.name = "Test Pilot", .rank = 1, .missions = 12, .victories = 4, .byte36 = 3, .byte38 = 0}};
    return c;
}

// The target career. Month 2 and year 0x96 appear in the dialogue as "March 1942", so months count
// from zero. The unit lines differ from the old career's, which shows which career each line of
// the dialogue takes its unit from.
builder::Career newCareer(std::uint8_t side = 0) {
    builder::Career c;
    c.side = side;
    c.seed = 32;
    c.current_year = 0x96;
    c.current_month = 2;
    c.unit_line1 = "JG 2";
    c.unit_line2 = "I. Gruppe";
    return c;
}

// The new career as it must be after the signature: exactly record 0 and
// the head block copied, then record 0's bytes 36 and 38 set.
std::vector<std::uint8_t> signedCareer(std::vector<std::uint8_t> fresh, const std::vector<std::uint8_t>& old,
                                       std::size_t oldShift, std::size_t newShift) {
    // Record 0 is 78 bytes long and starts at 144805. The copy must come before the two resets:
    // 144841 is 144805 + 36 and 144843 is 144805 + 38, so copying afterwards would bring back the
    // old 3 and 0.
    for (std::size_t k = 0; k < 78; ++k) fresh[144805 + k + newShift] = old[144805 + k + oldShift];
    fresh[144841 + newShift] = 0;
    fresh[144843 + newShift] = 255;
    // The head block is the 24 bytes from 5 to 28. Each side adds its own shift, because the old
    // and new careers can differ in layout.
    for (std::size_t k = 0; k < 24; ++k) fresh[5 + k + newShift] = old[5 + k + oldShift];
    return fresh;
}

// Two answers are scripted for three questions, so reenlist stops at the third wait with the whole
// dialogue on the screen. The mixed "y" and "Y" show that either case counts as yes.
TEST(Reenlistment, SameSideAsksThreeQuestionsOnOneScreen) {
    TransferFixture f;
    f.setUp("05", oldCareer(), "07", newCareer());
    f.answer({"y", "Y"});

    EXPECT_TRUE(runsOutOfInput([&] { reenlist(f.stage()); }));

    // One screen is captured per wait, including the one that found no input. This is an ASSERT
    // because the screens are indexed further down.
    ASSERT_EQ(f.screens.size(), 3u);
    // The unit is joined as "JG 2/I. Gruppe" in the posting line, but with spaces around the slash
    // in the last question.
    const std::vector<std::string> expected = {
        "",
        "",
        " Thus, you want to enlist again (Axis side) ? (Y/N)",
        "",
        "",
        "",
        " From March 1942,",
        " your next unit will be : JG 2/I. Gruppe",
        "",
        "",
        "",
        " Would you sign here, please ? (Y/N)",
        "",
        "",
        "",
        " All right ...",
        "",
        " By the way, is there any other pilot",
        " from JG 26 / II. Gruppe",
        " willing to join the JG 2 / I. Gruppe ? (Y/N)",
        "",
        "",
        "",
        "",
        "",
    };
    for (int r = 0; r < 25; ++r) EXPECT_EQ(f.terminal.rowTrimmed(r), expected[r]) << "row " << r;
    // Each wait came with its question as the last thing on the screen.
    EXPECT_EQ(rowsOf(f.screens[0])[3], "");
    EXPECT_EQ(rowsOf(f.screens[0])[2], expected[2]);
    EXPECT_EQ(rowsOf(f.screens[1])[11], expected[11]);
    EXPECT_EQ(rowsOf(f.screens[1])[12], "");
    EXPECT_EQ(rowsOf(f.screens[1])[15], "");  // nothing written or said before the signature
    EXPECT_EQ(rowsOf(f.screens[2])[19], expected[19]);

    // Questions green, answer keys yellow, the rest white.
    const auto colours = [&](int row, int from, int to, int colour) {
        // The column range is half open: in row 2 the question fills columns 0 to 44, and " (Y/N)"
        // with its leading space fills 45 to 50.
        for (int c = from; c < to; ++c) EXPECT_EQ(f.terminal.colourAt(row, c), colour) << row << "," << c;
    };
    colours(2, 0, 45, colour::kGreen);
    colours(2, 45, 51, colour::kYellow);
    colours(6, 0, 17, colour::kWhite);
    colours(7, 0, 40, colour::kWhite);
    colours(11, 0, 30, colour::kGreen);
    colours(11, 30, 36, colour::kYellow);
    colours(15, 0, 14, colour::kWhite);
    colours(17, 0, 37, colour::kWhite);
    colours(18, 0, 24, colour::kWhite);
    // Unlike the two questions above it, the text of the last question is white; only its answer
    // keys are yellow.
    colours(19, 0, 39, colour::kWhite);
    colours(19, 39, 45, colour::kYellow);
    EXPECT_EQ(f.terminal.colour(), colour::kWhite);
}

// Old side 0 against new side 1 brings in the extra question, making four waits for three answers.
TEST(Reenlistment, ChangeOfSideAsksOnceMore) {
    TransferFixture f;
    f.setUp("05", oldCareer(0), "07", newCareer(1));
    f.answer({"Y", "Y", "Y"});

    EXPECT_TRUE(runsOutOfInput([&] { reenlist(f.stage()); }));

    ASSERT_EQ(f.screens.size(), 4u);
    // The side named in brackets is that of the new career.
    EXPECT_EQ(f.terminal.rowTrimmed(2), " Thus, you want to enlist again (Allied/British side) ? (Y/N)");
    // The text takes 18 columns and the padding 62, which fills the 80-column row. The answer keys
    // therefore start on the next row.
    EXPECT_EQ(f.terminal.row(4), " Are you sure ??? " + std::string(62, ' '));
    EXPECT_EQ(f.terminal.rowTrimmed(5), " (Y/N)");
    for (int c = 0; c < 18; ++c) EXPECT_EQ(f.terminal.colourAt(4, c), colour::kGreen) << c;
    for (int c = 0; c < 6; ++c) EXPECT_EQ(f.terminal.colourAt(5, c), colour::kYellow) << c;
    // Everything after it stands two rows lower, and still fits the screen.
    EXPECT_EQ(f.terminal.rowTrimmed(8), " From March 1942,");
    EXPECT_EQ(f.terminal.rowTrimmed(13), " Would you sign here, please ? (Y/N)");
    EXPECT_EQ(f.terminal.rowTrimmed(17), " All right ...");
    EXPECT_EQ(f.terminal.rowTrimmed(21), " willing to join the JG 2 / I. Gruppe ? (Y/N)");
    // The signature has already been written by the time the last question is asked, so running
    // out of input there still leaves the career changed.
    EXPECT_TRUE(f.run.new_career.changed());
}

// Each script ends in its N, and reenlist must return at that point without asking anything more.
// The number of waits therefore equals the number of keys.
TEST(Reenlistment, NoBeforeTheSignatureLeavesTheNewCareerAsItWas) {
    struct Case {
        const char* label;
        std::uint8_t newSide;
        std::vector<std::string> keys;  // the last one is the N
        std::size_t waits;
    };
    const std::vector<Case> cases = {
        {"N to the enlistment", 0, {"n"}, 1},
        {"N to are you sure", 1, {"Y", "N"}, 2},
        {"N to the signature, same side", 0, {"Y", "N"}, 2},
        {"N to the signature, other side", 2, {"Y", "y", "n"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TransferFixture f;
        f.setUp("05", oldCareer(0), "07", newCareer(c.newSide));
        const std::vector<std::uint8_t> before = f.newBytes();
        // Both images are captured before the dialogue, since a refusal must leave the old career
        // untouched as well.
        const std::vector<std::uint8_t> oldBefore = f.oldBytes();
        f.answer(c.keys);

        EXPECT_EQ(reenlist(f.stage()), Enlisted::Declined);

        EXPECT_EQ(f.screens.size(), c.waits);
        EXPECT_EQ(f.newBytes(), before);
        EXPECT_EQ(f.oldBytes(), oldBefore);
        EXPECT_FALSE(f.run.new_career.changed());
    }
}

TEST(Reenlistment, SignatureWritesRecordZeroAndTheHeadBlockOnly) {
    struct Case {
        std::string oldSlot, newSlot;
        std::size_t oldShift, newShift;
    };
    // Slot "XX" goes with a shift of 5760 bytes, the other slots with none. The cases cover a
    // shift on either side, on both and on neither, and two of them use one slot as both source
    // and target.
    const std::vector<Case> cases = {
        {"05", "07", 0, 0}, {"XX", "03", 5760, 0}, {"04", "XX", 0, 5760}, {"XX", "XX", 5760, 5760}, {"06", "06", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldSlot + " to " + c.newSlot);
        TransferFixture f;
        builder::Career old = oldCareer();
        // The add-on flag follows from the expected shift, so the built career and the offsets
        // being checked agree.
        old.addon = c.oldShift != 0;
        builder::Career fresh = newCareer();
        fresh.addon = c.newShift != 0;
        f.setUp(c.oldSlot, old, c.newSlot, fresh);
        const std::vector<std::uint8_t> oldBefore = f.oldBytes();
        const std::vector<std::uint8_t> before = f.newBytes();
        f.answer({"Y", "Y"});

        EXPECT_TRUE(runsOutOfInput([&] { reenlist(f.stage()); }));

        const std::vector<std::uint8_t> after = f.newBytes();
        EXPECT_EQ(after, signedCareer(before, oldBefore, c.oldShift, c.newShift));
        // These two checks use literal values, so they hold independently of the signedCareer
        // helper.
        EXPECT_EQ(after[144841 + c.newShift], 0);
        EXPECT_EQ(after[144843 + c.newShift], 255);
        if (c.oldSlot != c.newSlot) {
            EXPECT_EQ(f.oldBytes(), oldBefore);
            // Guards against an empty pass: if both images were equal from the start, the
            // comparison above would prove nothing.
            EXPECT_NE(after, before);
        } else {
            // The same career twice: only the two reset bytes change.
            std::vector<std::uint8_t> expected = before;
            expected[144841 + c.newShift] = 0;
            expected[144843 + c.newShift] = 255;
            EXPECT_EQ(after, expected);
        }
        EXPECT_TRUE(f.run.new_career.changed());
        // The walk still stands at record 0 while the last question waits.
        EXPECT_EQ(f.run.state.roster_record_offset, 144805u);
    }
}

// Calls the write step without the dialogue, from a shifted old career to an unshifted new one.
// The changed mark must therefore come from this step and not from the questions around it.
TEST(Reenlistment, WriteServiceRecordAloneWritesTheSameBytes) {
    TransferFixture f;
    f.setUp(
        "XX",
        [] {
            builder::Career c = oldCareer();
            c.addon = true;
            return c;
        }(),
        "07", newCareer());
    const std::vector<std::uint8_t> oldBefore = f.oldBytes();
    const std::vector<std::uint8_t> before = f.newBytes();
    writeServiceRecord(f.stage());
    EXPECT_EQ(f.newBytes(), signedCareer(before, oldBefore, 5760, 0));
    EXPECT_TRUE(f.run.new_career.changed());
}

TEST(Reenlistment, LastQuestionChoosesBetweenTheWingmenAndTheLogbook) {
    for (const char* answer : {"Y", "N"}) {
        SCOPED_TRACE(answer);
        TransferFixture f;
        // The pilot from oldCareer plus 17 with status 0 make a roster of 18 records.
        builder::Career old = oldCareer();
        // No pilot may be offered, so a Y walks straight through the roster.
        for (int k = 1; k < 18; ++k) old.roster.push_back(builder::Pilot{.name = "Nobody Here", .status = 0});
        f.setUp("05", old, "07", newCareer());
        // Starting from 1 makes the walk visible: a Y counts it up to 18, while an N leaves it at
        // 1.
        f.run.state.roster_count = 1;
        f.answer({"Y", "Y", answer});

        // Both roads end at the logbook's first question.
        EXPECT_TRUE(runsOutOfInput([&] {
            const Enlisted enlisted = reenlist(f.stage());
            EXPECT_EQ(enlisted, std::string(answer) == "Y" ? Enlisted::WithWingmen : Enlisted::Alone);
            if (enlisted == Enlisted::WithWingmen) offerOtherPilots(f.stage());
            carryLogbook(f.stage());
        }));

        // Three waits belong to reenlist and the fourth to the logbook. A fifth would mean that a
        // pilot had been offered on the way.
        ASSERT_EQ(f.screens.size(), 4u);
        if (std::string(answer) == "Y") {
            // Record 17 starts at 144805 + 17 * 78 = 146131, so after a full walk the offset
            // stands one record past the last.
            EXPECT_EQ(f.run.state.roster_record_offset, 146131u + 78u);
            EXPECT_EQ(f.run.state.roster_count, 18);
        } else {
            EXPECT_EQ(f.run.state.roster_record_offset, 144805u);
            EXPECT_EQ(f.run.state.roster_count, 1);
        }
        EXPECT_EQ(f.run.state.pilots_transferred, 0);
    }
}

TEST(Reenlistment, FailedWriteIsNotSwallowed) {
    TransferFixture f;
    builder::Career fresh = newCareer();
    // Record 0 needs bytes up to 144882, so the image ends 45 bytes into it. The head block and
    // bytes 36 and 38 still lie inside, so a piecemeal write would leave traces that the
    // comparison below would catch.
    fresh.size = 144850;  // ends inside record 0
    f.setUp("05", oldCareer(), "07", fresh);
    const std::vector<std::uint8_t> before = f.newBytes();
    f.answer({"Y", "Y"});

    EXPECT_THROW(reenlist(f.stage()), PlatformError);
    EXPECT_FALSE(f.run.new_career.changed()) << "a write refused whole changed the image";
    EXPECT_EQ(f.newBytes(), before);
    // The stored file is checked as well as the image in memory.
    EXPECT_EQ(f.folder.read("Career07.sve"), before);
    // The error leaves reenlist straight after the signature, before the third question is asked.
    EXPECT_EQ(f.screens.size(), 2u);
}

}  // namespace
