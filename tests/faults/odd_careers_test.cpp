// Careers cut short at every boundary the layout has, and careers of random
// bytes that merely start like one, taken through whole runs in process by
// a player who says yes to everything: nothing crashes, the old career is
// never written, the new one never grows and changes only inside the
// ranges the transfer writes.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "career_builder.h"
#include "career_layout.h"
#include "fault_careers.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "run_script.h"
#include "script_player.h"
#include "test_folder.h"
#include "whole_file.h"
#include "transfer.h"

namespace faults {
namespace {

using layout::Offset;

struct Range {
    Offset first;
    Offset end;  // one past the last byte
};

// Every byte a transfer into a career of this shift may write: the head
// block, the player's record, the span of each record a wingman can land
// in (from its status byte on), and the whole logbook block.
std::vector<Range> writableRanges(Offset shift) {
    using namespace layout;
    std::vector<Range> ranges;
    auto add = [&](const Field& f) { ranges.push_back({at(f, shift), at(f, shift) + f.width}); };
    add(header_block);
    add(rosterField(0, 0, kRosterRecordSize));
    for (Offset record = 1; record < kRosterRecords; ++record) add(transferSpan(rosterRecordOffset(record)));
    add(logbook_block);
    return ranges;
}

bool writable(const std::vector<Range>& ranges, std::size_t offset) {
    for (const Range& r : ranges) {
        if (offset >= r.first && offset < r.end) return true;
    }
    return false;
}

::testing::AssertionResult changedOnlyWhereWritable(const Bytes& before, const Bytes& after, Offset shift) {
    if (after.size() != before.size()) {
        return ::testing::AssertionFailure()
               << "the new career is " << after.size() << " bytes long, not " << before.size();
    }
    const std::vector<Range> ranges = writableRanges(shift);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i] && !writable(ranges, i)) {
            return ::testing::AssertionFailure() << "offset " << i << " changed from " << int(before[i]) << " to "
                                                 << int(after[i]) << ", outside every range the transfer writes";
        }
    }
    return ::testing::AssertionSuccess();
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

Bytes randomCareer(std::uint32_t seed, std::size_t size) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    if (!bytes.empty()) bytes[0] = layout::kSignatureValue;
    return bytes;
}

// Random bytes in which every record of the roster may go, and a logbook
// count that claims more missions than the block holds.
Bytes everyoneMayGo(Bytes bytes, Offset shift) {
    using namespace layout;
    for (Offset record = 1; record < kRosterRecords; ++record) {
        const Offset status = at(transferSpan(rosterRecordOffset(record)), shift);
        const Offset name = at(recordField(rosterRecordOffset(record), kRecordName), shift);
        if (name + 1 >= bytes.size()) break;
        bytes[status] = record % 2 == 0 ? kStatusOfferableA : kStatusOfferableB;
        bytes[name + 1] = 'x';  // a blank there would mark a one-letter name
    }
    const Offset count = at(logbook_count, shift);
    if (count < bytes.size()) bytes[count] = 0xFF;
    return bytes;
}

struct OddCase {
    std::string name;
    std::string oldSlot;
    Bytes oldBytes;
    std::string newSlot;
    Bytes newBytes;
};
// A case shows as its name in test listings and failure lines.
void PrintTo(const OddCase& c, std::ostream* out) { *out << c.name; }

std::vector<OddCase> oddCases() {
    const Bytes& fullOld = careers().oldBytes;
    const Bytes& fullNew = careers().newBytes;
    std::vector<OddCase> cases;
    // Before and at the first byte of each field group the run reads or writes.
    for (const std::size_t size : {1, 43, 139437, 143504, 143506, 144801, 144805, 146209}) {
        const std::string n = std::to_string(size);
        cases.push_back({"OldCutAt" + n, "01", cut(fullOld, size), "02", fullNew});
        cases.push_back({"NewCutAt" + n, "01", fullOld, "02", cut(fullNew, size)});
    }
    const std::size_t full = builder::fullSize(false);
    const std::size_t fullAddon = builder::fullSize(true);
    cases.push_back({"RandomOld", "01", randomCareer(1, full), "02", fullNew});
    cases.push_back({"RandomNew", "01", fullOld, "02", randomCareer(2, full)});
    cases.push_back({"RandomBoth", "01", randomCareer(3, full), "02", randomCareer(4, full)});
    cases.push_back({"RandomBothShort", "01", randomCareer(5, 145000), "02", randomCareer(6, layout::kEndOfRoster)});
    cases.push_back(
        {"RandomEveryoneMayGo", "01", everyoneMayGo(randomCareer(15, full), 0), "02", randomCareer(16, full)});
    cases.push_back({"RandomEveryoneMayGoFromTheAddon", "XX",
                     everyoneMayGo(randomCareer(17, fullAddon), layout::kAddonShift), "02", randomCareer(18, full)});
    cases.push_back({"RandomTiny", "01", randomCareer(7, 43), "02", randomCareer(8, 2)});
    cases.push_back({"RandomAddonToNumbered", "XX", randomCareer(9, fullAddon), "02", randomCareer(10, full)});
    cases.push_back({"RandomNumberedToAddon", "01", randomCareer(11, full), "XX", randomCareer(12, fullAddon)});
    cases.push_back({"RandomAddonTooShort", "01", randomCareer(13, full), "XX",
                     randomCareer(14, layout::kEndOfRoster + layout::kAddonShift - 1)});
    return cases;
}

class OddCareer : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddCareer, WholeRunSayingYesToEverything) {
    const OddCase& c = GetParam();
    TestFolder folder;
    const std::string oldFile = "Career" + c.oldSlot + ".sve";
    const std::string newFile = "Career" + c.newSlot + ".sve";
    const std::string backupFile = "Backup" + c.newSlot + ".sve";
    folder.write(oldFile, c.oldBytes);
    folder.write(newFile, c.newBytes);

    MemoryTerminal terminal;
    Console console(terminal);
    // The two numbers, then Y to every question, the whole logbook: the
    // questions these careers bring, each as the script has it.
    const ScriptPlayer player(terminal, script::Script(script::Pair{c.oldSlot, c.oldBytes, c.newSlot, c.newBytes}));
    std::string ending;
    try {
        const Outcome outcome = runTransfer(console);
        ending = outcome == Outcome::startSelector() ? "selector" : outcome == Outcome::end(0) ? "farewell" : "other";
    } catch (const InputEnded&) {
        ending = "input ended";
    } catch (const PlatformError& e) {
        ADD_FAILURE() << "the run failed: " << e.what();
    }
    SCOPED_TRACE("the run ended: " + ending + "\n" + terminal.dump());
    EXPECT_NE(ending, "other");
    EXPECT_TRUE(player.playedThrough());

    EXPECT_EQ(folder.read(oldFile), c.oldBytes) << "the old career was written";
    const Offset shift = c.newSlot == "XX" ? layout::kAddonShift : 0;
    const Bytes after = folder.read(newFile);
    EXPECT_TRUE(changedOnlyWhereWritable(c.newBytes, after, shift));
    // A career too short to hold every byte the transfer may write is not
    // taken at all.
    if (c.newBytes.size() < layout::kEndOfRoster + shift) {
        EXPECT_EQ(after, c.newBytes);
        EXPECT_EQ(ending, "selector");
    }
    // A run that changed the career kept it as it was; one that did not
    // made no file at all.
    std::vector<std::string> expected = {oldFile, newFile};
    if (after != c.newBytes) {
        ASSERT_TRUE(folder.has(backupFile));
        EXPECT_EQ(folder.read(backupFile), c.newBytes);
        expected.push_back(backupFile);
        expected.push_back(temporaryStem(backupFile) + ".lst");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Careers, OddCareer, ::testing::ValuesIn(oddCases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace faults
