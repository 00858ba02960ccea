// The last stages: the old logbook carried into the new career (whole, its
// newest missions, or its notable missions), or the new logbook erased; and
// the farewell.
//
// Each operation reads the old career's logbook block, works out in memory
// the bytes the new career's block receives, and writes them as one run
// into the new career's image. Nothing is written outside the 80 slots of the block, even
// when the old career's count claims more.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "career_file.h"
#include "career_layout.h"
#include "rank_titles.h"
#include "transfer.h"

namespace {

using layout::Offset;
using Block = std::vector<std::uint8_t>;

// Positions inside the logbook block, counted from its first byte.
constexpr Offset kBlockSize = layout::logbook_block.width;
constexpr Offset kLeadAt = layout::logbook_lead.offset - layout::logbook_block.offset;
constexpr Offset kCountAt = layout::logbook_count.offset - layout::logbook_block.offset;
constexpr Offset slotAt(Offset slot) { return layout::logbookSlot(slot).offset - layout::logbook_block.offset; }
static_assert(slotAt(layout::kLogbookSlots) == kBlockSize, "the slots end the block");
static_assert(kLeadAt + layout::logbook_lead.width == kCountAt && kCountAt + 1 == slotAt(0),
              "lead, count and slots follow each other");

Block readOldBlock(TransferRun& run) {
    const CareerFile& career = *run.old_career;
    Block block(kBlockSize);
    for (Offset i = 0; i < kBlockSize; ++i) {
        block[i] = career.readByte(layout::at(layout::logbook_block, run.state.old_slot->shift(), i));
    }
    return block;
}

std::uint8_t readOldCount(TransferRun& run) {
    return run.old_career->readByte(layout::at(layout::logbook_count, run.state.old_slot->shift()));
}

// The number of slots a count can stand for: the block has 80, whatever the
// count byte says.
Offset usableCount(std::uint8_t count) { return std::min<Offset>(count, layout::kLogbookSlots); }

// How many of the newest missions may be kept of a logbook whose count
// byte is `count`: none up to one fewer than it holds (all of them is the
// whole logbook, a choice of its own).
bool mayKeepNewest(long n, std::uint8_t count) { return n >= 0 && n < static_cast<long>(usableCount(count)); }

void appendSlot(Block& to, const Block& from, Offset slot) {
    const auto first = from.begin() + slotAt(slot);
    to.insert(to.end(), first, first + layout::kLogbookSlotSize);
}

// The one write of a logbook operation: `bytes` into the new career's block
// from position `from` on.
void writeIntoNewBlock(TransferRun& run, Offset from, const Block& bytes) {
    if (bytes.empty()) return;
    run.new_career.write([&](CareerFile& career) {
        career.writeBytes(layout::at(layout::logbook_block, run.state.new_slot->shift(), from), bytes);
    });
}

void printEmptyLines(Console& console, int count) {
    for (int i = 0; i < count; ++i) console.printLine();
}

// The opening screen; true when the player wants to copy (C), false for N.
bool askToCopy(Console& console, long count) {
    printEmptyLines(console, 2);
    console.printLine(" Mmmh ... one last thing :");
    printEmptyLines(console, 3);
    console.printText("   You have");
    console.printNumber(count);
    console.printLine("missions listed in the logbook of your last campaign.");
    printEmptyLines(console, 2);
    const Question copy = Question()
                              .say("   Do you want to copy")
                              .key(" (C)")
                              .say(" all or part of this listing on your new logbook")
                              .endRow()
                              .say("   or not")
                              .key(" (N)")
                              .say(" ?")
                              .endRow()
                              .endRow();
    return console.ask(copy, "CN") == 'C';
}

bool askToErase(Console& console) {
    printEmptyLines(console, 2);
    // Green stays in force: a screen that comes again after N shows its
    // first line in it, as it always has.
    const Question erase =
        Question().say("   Do you really want to erase the listing ?").key(" (Y/N)").endRow().leaving(colour::kGreen);
    return console.ask(erase, "YN") == 'Y';
}

char askWhichMissions(Console& console, long count) {
    printEmptyLines(console, 2);
    console.setColour(colour::kWhite);
    console.printLine("   CAUTION : the logbook of a career can list a maximum of 80 missions.");
    console.printText("             There are");
    console.printNumber(static_cast<long>(layout::kLogbookSlots) - count);
    console.printLine("missions left in the logbook for the new campaign.");
    console.printLine();
    const Question which = Question()
                               .say("   Do you want to keep the whole listing")
                               .key(" (W)")
                               .say("; a fixed number of missions")
                               .key(" (F)")
                               .endRow()
                               .say("   or only the missions from which you got medals, promotions & transfers")
                               .key(" (S)")
                               .say(" ?")
                               .endRow()
                               .plain("   Note : Option 3 (S) is recommended in most cases")
                               .endRow();
    return console.ask(which, "WFS");
}

long askHowMany(Console& console) {
    console.printLine();
    return console.askNumber(Question()
                                 .say("   Enter the number of the missions you want to be left on the logbook ")
                                 .endRow()
                                 .say("   (the newest missions will be saved) "));
}

}  // namespace

// The opening screen, the choice of missions and their number below it take
// 22 rows and the cursor's: within kNeededRows.
void carryLogbook(TransferRun& run) {
    Console& console = run.console;
    for (;;) {
        console.clearScreen();
        const std::uint8_t count = readOldCount(run);
        if (!askToCopy(console, count)) {
            if (askToErase(console)) return eraseLogbook(run);
            continue;
        }
        switch (askWhichMissions(console, count)) {
            case 'W': return copyWholeLogbook(run);
            case 'S': return keepEventMissions(run);
            default: break;
        }
        const long kept = askHowMany(console);
        // Any other number brings the opening screen back, without a word.
        if (mayKeepNewest(kept, count)) return keepNewestMissions(run, kept);
    }
}

void copyWholeLogbook(TransferRun& run) {
    const Block old = readOldBlock(run);
    const Offset count = usableCount(old[kCountAt]);
    if (count == 0) return;
    Block bytes(old.begin() + kLeadAt, old.begin() + slotAt(count));
    // A count beyond the block's slots would have the simulator read past
    // them; the new career gets the count of the slots it really receives.
    bytes[kCountAt - kLeadAt] = static_cast<std::uint8_t>(count);
    writeIntoNewBlock(run, kLeadAt, bytes);
}

void keepNewestMissions(TransferRun& run, long n) {
    const Block old = readOldBlock(run);
    if (!mayKeepNewest(n, old[kCountAt])) return;  // the dialogue never asks for it
    const Offset dropped = usableCount(old[kCountAt]) - static_cast<Offset>(n);

    // The second lead byte takes what stands at its place `dropped` slots
    // further on; the first lead byte is left alone.
    Block bytes;
    bytes.push_back(old[kLeadAt + 1 + layout::kLogbookSlotSize * dropped]);
    bytes.push_back(static_cast<std::uint8_t>(n));
    for (Offset slot = 0; slot + dropped < layout::kLogbookSlots; ++slot) {
        appendSlot(bytes, old, slot + dropped);
    }
    writeIntoNewBlock(run, kLeadAt + 1, bytes);
}

void keepEventMissions(TransferRun& run) {
    const Block old = readOldBlock(run);
    Block block;
    block.reserve(kBlockSize);
    block.resize(slotAt(0), 0);
    Offset kept = 0;
    for (Offset slot = 0; slot < layout::kLogbookSlots; ++slot) {
        if (old[slotAt(slot) + layout::kMissionEventByte] == 0) continue;
        if (kept == 0) {
            // The lead takes the two bytes that stand in front of the first
            // kept slot as the lead stands in front of slot 0.
            const Offset front = slotAt(slot) - slotAt(0);
            block[kLeadAt] = old[front + kLeadAt];
            block[kLeadAt + 1] = old[front + kLeadAt + 1];
        }
        appendSlot(block, old, slot);
        ++kept;
    }
    block[kCountAt] = static_cast<std::uint8_t>(kept);
    // The slots behind the kept ones are no part of the listing: cleared.
    block.resize(kBlockSize, 0);
    writeIntoNewBlock(run, 0, block);
}

void eraseLogbook(TransferRun& run) { writeIntoNewBlock(run, 0, Block(kBlockSize, 0)); }

// 21 rows and the cursor's: within kNeededRows.
Outcome sayFarewell(TransferRun& run) {
    Console& console = run.console;
    const ServiceRecord& pilot = run.state.service_record;
    console.clearScreen();
    const std::string title = rankTitle(run.state.new_side, pilot.rank);
    console.setColour(colour::kWhite);
    printEmptyLines(console, 2);
    console.printLine(" Good Luck " + title + " " + pilot.name);
    console.printLine();
    console.printLine("     ... and check your six !");
    printEmptyLines(console, 15);
    console.setColour(colour::kGreen);
    console.printLine(" " + std::string(53, '_') + "  " + kSignatureText);
    console.setColour(colour::kWhite);
    return Outcome::end(0);
}
