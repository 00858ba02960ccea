// One whole transfer, in process: the two career numbers, the review, the
// enlistment on another side, the signature, two wingmen out of three
// offered, the notable missions of the logbook, the farewell. Afterwards
// the new career must differ from its backup in exactly the bytes the run
// names, and the old career in none.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "career_builder.h"
#include "checks.h"
#include "run_script.h"
#include "script_player.h"
#include "transfer.h"
#include "transfer_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

builder::Pilot pilot(const std::string& name, std::uint8_t status, std::uint8_t rank, std::uint16_t missions,
                     std::uint16_t victories) {
    return builder::pilot(name, status, rank, missions, victories, static_cast<std::uint16_t>(missions * 10),
                          victories > 5 ? 1 : 0);
}

// An Axis career: the player a Leutnant, wingmen of every kind, a logbook of
// twelve missions of which slots 2, 5 and 9 are notable.
builder::Career oldCareer(bool addon) {
    builder::Career c;
    c.addon = addon;
    c.seed = 11;
    c.side = 0;
    c.unit_line1 = "JG 26";
    c.unit_line2 = "II. Gruppe";
    c.roster.push_back(pilot("Hans Brandt", 0xC8, 1, 31, 4));
    c.roster.push_back(pilot("Kurt Meyer", 0x48, 2, 12, 3));    // offered, declined
    c.roster.push_back(pilot("Fritz Lang", 0x08, 1, 40, 9));    // not available
    c.roster.push_back(pilot("Otto Weber", 0xC8, 0, 7, 1));     // taken
    c.roster.push_back(pilot("J", 0x48, 0, 1, 0));              // one letter: passed over
    c.roster.push_back(pilot("Paul Klein", 0x48, 3, 140, 12));  // taken
    while (c.roster.size() < 18) c.roster.push_back(pilot("", 0, 0, 0, 0));
    c.logbook_lead = {0x11, 0x22};
    c.logbook_count = 12;
    for (int s = 0; s < 80; ++s) {
        const bool notable = s == 2 || s == 5 || s == 9;
        c.logbook.push_back(
            builder::entry(notable ? static_cast<std::uint8_t>(0x40 + s) : 0, static_cast<std::uint8_t>(s)));
    }
    return c;
}

// A British career just started; its roster and logbook are the pattern.
builder::Career newCareer(bool addon) {
    builder::Career c;
    c.addon = addon;
    c.seed = 23;
    c.side = 1;
    c.current_year = 0x96;
    c.current_month = 2;
    c.unit_line1 = "No. 41 Sqn";
    c.unit_line2 = "RAF Biggin Hill";
    c.logbook_lead = {0x33, 0x44};
    c.logbook_count = 6;
    return c;
}

std::string padded(std::string name) {
    name.resize(20, ' ');
    return name;
}

struct RunCase {
    const char* name;
    const char* oldSlot;
    const char* newSlot;
};
// A case shows as its name in test listings and failure lines.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class TransferRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(TransferRunTest, WholeTransferChangesExactlyTheNamedBytes) {
    const RunCase& c = GetParam();
    const std::string oldSlot = c.oldSlot;
    const std::string newSlot = c.newSlot;
    const std::size_t oldShift = oldSlot == "XX" ? 5760 : 0;
    const std::size_t newShift = newSlot == "XX" ? 5760 : 0;

    TransferFixture f;
    f.folder.write(careerFile(oldSlot), oldCareer(oldShift != 0));
    f.folder.write(careerFile(newSlot), newCareer(newShift != 0));
    const Bytes oldBefore = f.folder.read(careerFile(oldSlot));
    const Bytes newBefore = f.folder.read(careerFile(newSlot));

    // The whole run, Kurt Meyer declined, the notable missions kept.
    const ScriptPlayer& player = f.play(
        script::Script(script::pair(oldSlot, oldCareer(oldShift != 0), newSlot, newCareer(newShift != 0)))
            .with("wingman Kurt Meyer", "N")
            .with("logbook option", "S"));
    const Outcome outcome = runTransfer(f.console);
    EXPECT_EQ(outcome, Outcome::end(0));
    EXPECT_TRUE(player.playedThrough());

    // Each question stood with what it asks about.
    const std::vector<std::pair<std::string, std::vector<std::string>>> asked = {
        {"last career", {"for the last 'BRELUN career', if any)   Your choice ?"}},
        {"next career", {"for the next 'BRELUN career', if any)   Your choice ?"}},
        {"review", {" Guten Tag  Leutnant Hans Brandt", " Is this information accurate ? (Y/N)"}},
        {"enlist", {" Thus, you want to enlist again (Allied/British side) ? (Y/N)"}},
        {"other side", {" Are you sure ???"}},
        {"signature", {" your next unit will be : No. 41 Sqn/RAF Biggin Hill", " Would you sign here, please ? (Y/N)"}},
        {"other pilots", {" willing to join the No. 41 Sqn / RAF Biggin Hill ? (Y/N)"}},
        {"wingman Kurt Meyer", {" Will Oberleutnant " + padded("Kurt Meyer") + " < 3 kill(s)/ 12 Mission(s) >"}},
        {"wingman Otto Weber", {" Will Stabsfeldwebel " + padded("Otto Weber") + " < 1 kills(s)/ 7 Mission(s) >"}},
        {"wingman Paul Klein", {" Will Hauptman " + padded("Paul Klein") + " < 12 kills(s)/ 140 Mission(s) >"}},
        {"logbook", {"   You have 12 missions listed in the logbook of your last campaign."}},
        {"logbook option", {"             There are 68 missions left in the logbook for the new campaign."}},
    };
    for (const auto& [question, texts] : asked) {
        const std::string screen = player.screenAt(question);
        for (const std::string& text : texts) {
            EXPECT_NE(screen.find(text), std::string::npos) << question << " lacks \"" << text << "\":\n" << screen;
        }
    }
    // Neither the unavailable pilot nor the one-letter name was offered.
    EXPECT_EQ(player.screenAt("wingman Paul Klein").find("Fritz Lang"), std::string::npos);
    EXPECT_EQ(player.screenAt("wingman Paul Klein").find(" J "), std::string::npos);

    EXPECT_EQ(f.terminal.rowTrimmed(2), " Good Luck Pilot Officer Hans Brandt") << f.terminal.dump();
    EXPECT_EQ(f.terminal.rowTrimmed(20),
              " _____________________________________________________  " + std::string(kSignatureText));

    // The new career: its backup as it was, with these ranges replaced.
    Bytes expected = newBefore;
    const std::size_t o = oldShift;
    const std::size_t n = newShift;
    // The player's record and the head block, at the signature.
    copyRun(expected, 144805 + n, oldBefore, 144805 + o, 78);
    expected[144841 + n] = 0;
    expected[144843 + n] = 255;
    copyRun(expected, 5 + n, oldBefore, 5 + o, 24);
    // Otto Weber (old record 3) becomes new record 1, Paul Klein (old
    // record 5) new record 2: the 74 bytes from the status byte on.
    copyRun(expected, 144879 + n, oldBefore, 145035 + o, 74);
    expected[144919 + n] = 0;
    expected[144921 + n] = 255;
    copyRun(expected, 144957 + n, oldBefore, 145191 + o, 74);
    expected[144997 + n] = 0;
    expected[144999 + n] = 255;
    // The notable missions: slots 2, 5, 9 first, the lead from bytes 13
    // and 14 of slot 1, the count 3, the rest of the block cleared.
    std::fill(expected.begin() + static_cast<long>(143504 + n), expected.begin() + static_cast<long>(144787 + n), 0);
    expected[143504 + n] = oldBefore[143536 + o];
    expected[143505 + n] = oldBefore[143537 + o];
    expected[143506 + n] = 3;
    copyRun(expected, 143507 + n, oldBefore, 143539 + o, 16);
    copyRun(expected, 143523 + n, oldBefore, 143587 + o, 16);
    copyRun(expected, 143539 + n, oldBefore, 143651 + o, 16);

    const Bytes newAfter = f.folder.read(careerFile(newSlot));
    EXPECT_TRUE(sameBytes(expected, newAfter));
    EXPECT_EQ(newAfter[144805 + n], 'H');
    EXPECT_EQ(newAfter[144883 + n], 'O');
    EXPECT_EQ(newAfter[144961 + n], 'P');

    EXPECT_TRUE(sameBytes(oldBefore, f.folder.read(careerFile(oldSlot)))) << "the old career was written";
    const std::string backup = "Backup" + newSlot + ".sve";
    ASSERT_TRUE(f.folder.has(backup));
    EXPECT_TRUE(sameBytes(newBefore, f.folder.read(backup))) << "the backup is not the career as it was";
    const std::vector<std::string> files = f.folder.names();
    EXPECT_EQ(files.size(), 4u) << "no other file than the record of the backups is left in the folder";
    EXPECT_TRUE(f.folder.has("Backup" + newSlot + ".lst"));
}

INSTANTIATE_TEST_SUITE_P(Slots, TransferRunTest,
                         ::testing::Values(RunCase{"NumberedToNumbered", "05", "07"},
                                           RunCase{"AddonToNumbered", "XX", "03"},
                                           RunCase{"NumberedToAddon", "05", "XX"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
