/*
 * Builds a fixed pair of careers and predicts the exact bytes a transfer leaves, so tests can
 * compare folders byte for byte. The expected states come from layout offsets and plain copies,
 * each one made from the state before it. The question script is built from the same two careers,
 * which keeps the typed answers in step with the files written to the folder. Careers, script and
 * question list are each built once on first use and then shared read-only. The remaining helpers
 * read a folder back, describe a mismatch and widen permissions for an unprivileged run.
 */
#include "fault_careers.h"

#include "test_folder.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "career_layout.h"
#include "checks.h"

namespace faults {

namespace fs = std::filesystem;

namespace {

// Derives the last two builder arguments: 31 missions give 31 * 11 = 341, and 4 victories give 1
// where 3 give 0.
builder::Pilot pilot(const std::string& name, std::uint8_t status, std::uint8_t rank, std::uint16_t missions,
                     std::uint16_t victories) {
    return builder::pilot(name, status, rank, missions, victories, static_cast<std::uint16_t>(missions * 11),
                          victories > 3 ? 1 : 0);
}

// The new career's bytes after each step, from the layout alone.
Bytes signedState(Bytes n, const Bytes& o) {
    using namespace layout;
    copyRun(n, rosterRecordOffset(0), o, rosterRecordOffset(0), kRosterRecordSize);
    // These two bytes are set after the copy; set before it, they would be overwritten by the old
    // record.
    n[rosterRecordOffset(0) + kRecordUnknown36] = 0;
    n[rosterRecordOffset(0) + kRecordUnknown38] = 255;
    copyRun(n, header_block.offset, o, header_block.offset, header_block.width);
    return n;
}

// The copied span starts kStatusBeforeRecord bytes ahead of the record, so both offsets are moved
// back by the same amount. Target and source may differ.
Bytes wingmanState(Bytes n, const Bytes& o, layout::Offset target, layout::Offset source) {
    using namespace layout;
    copyRun(n, rosterRecordOffset(target) - kStatusBeforeRecord, o, rosterRecordOffset(source) - kStatusBeforeRecord,
            kTransferSpanWidth);
    n[rosterRecordOffset(target) + kRecordUnknown36] = 0;
    n[rosterRecordOffset(target) + kRecordUnknown38] = 255;
    return n;
}

Bytes wholeLogbookState(Bytes n, const Bytes& o) {
    using namespace layout;
    const std::size_t count = o[logbook_count.offset];
    // The length follows the old career's count: with 5 it is 3 + 5 * kLogbookSlotSize, and the
    // new career's bytes after that stay.
    copyRun(n, logbook_lead.offset, o, logbook_lead.offset, 3 + kLogbookSlotSize * count);
    return n;
}

// Tests index states by State (such as kLogbook), so the push order must match it. Each step
// starts from states.back(), making the changes cumulative.
Careers makeCareers() {
    Careers c;
    c.oldBytes = builder::build(oldCareer());
    c.newBytes = builder::build(newCareer());
    c.states.push_back(c.newBytes);
    c.states.push_back(signedState(c.states.back(), c.oldBytes));
    c.states.push_back(wingmanState(c.states.back(), c.oldBytes, 1, 1));
    // Old roster row 3 goes into row 2, so a transfer that confused source and target rows would
    // show.
    c.states.push_back(wingmanState(c.states.back(), c.oldBytes, 2, 3));
    c.states.push_back(wholeLogbookState(c.states.back(), c.oldBytes));
    return c;
}

}  // namespace

builder::Career oldCareer() {
    builder::Career c;
    c.seed = 5;
    c.side = 0;
    c.unit_line1 = "JG 26";
    c.unit_line2 = "II. Gruppe";
    c.roster.push_back(pilot("Hans Brandt", 0xC8, 1, 31, 4));
    c.roster.push_back(pilot("Kurt Meyer", 0x48, 2, 12, 3));
    c.roster.push_back(pilot("Fritz Lang", 0x08, 1, 40, 9));
    c.roster.push_back(pilot("Otto Weber", 0xC8, 0, 7, 1));
    c.roster = builder::squadron(std::move(c.roster));
    c.logbook_lead = {0x51, 0x52};
    c.logbook_count = 5;
    // Fills 80 entries although the count is 5, so copying too many slots would change the result.
    // Odd entries get 0x31 up to 0x7F, even ones 0.
    for (int s = 0; s < 80; ++s) {
        c.logbook.push_back(
            builder::entry(s % 2 == 1 ? static_cast<std::uint8_t>(0x30 + s) : 0, static_cast<std::uint8_t>(s)));
    }
    return c;
}

builder::Career newCareer() {
    builder::Career c;
    c.seed = 9;
    c.side = 1;
    c.current_year = 0x96;
    c.current_month = 2;
    c.unit_line1 = "No. 41 Sqn";
    c.unit_line2 = "RAF Biggin Hill";
    c.logbook_lead = {0x61, 0x62};
    c.logbook_count = 3;
    return c;
}

const Careers& careers() {
    static const Careers c = makeCareers();
    return c;
}

void writeCareers(const fs::path& folder) {
    builder::writeFile(folder / kOldFile, careers().oldBytes);
    builder::writeFile(folder / kNewFile, careers().newBytes);
}

const script::Script& runScript() {
    static const script::Script run(script::pair("01", oldCareer(), "02", newCareer()));
    return run;
}

const std::vector<Question>& wholeRun() {
    static const std::vector<Question> run = [] {
        std::vector<Question> questions;
        for (const script::Question& q : runScript().questions()) {
            // Its text is shown once for it, and once for each question before
            // it whose text holds it.
            int shown = 1;
            // Counted before this question is pushed, so it never counts itself: two earlier
            // markers holding the text give 3.
            for (const Question& before : questions) shown += before.marker.find(q.text) != std::string::npos;
            // Nothing is written before the last answer: the career waits
            // as it was at every question.
            questions.push_back({q.name, q.text, shown, q.answer, kUntouched});
        }
        return questions;
    }();
    return run;
}

std::size_t question(std::string_view name) { return runScript().indexOf(name); }

std::string wholeRunKeys() {
    std::string keys;
    for (const Question& q : wholeRun()) keys += q.keys;
    return keys;
}

// With answers of 2 and 3 keys, 1 key still waits at the first question, 2 keys at the second, and
// 5 keys give kLogbook.
State stateAfterKeys(std::size_t keys) {
    // The state a question waits in is the one every answer before it left.
    std::size_t typed = 0;
    for (const Question& q : wholeRun()) {
        if (keys < typed + q.keys.size()) return q.whileWaiting;
        typed += q.keys.size();
    }
    return kLogbook;
}

std::map<std::string, Bytes> folderContents(const fs::path& folder) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // Lock files are left out, so exact folder comparisons don't depend on them.
        if (isSlotLockFile(e.path())) continue;
        if (e.is_directory()) {
            // A directory is listed with the bytes "<dir>" as its content, so an unexpected one
            // still shows up in a comparison.
            const std::string dir = "<dir>";
            out[name] = Bytes(dir.begin(), dir.end());
        } else {
            out[name] = builder::readFile(e.path());
        }
    }
    return out;
}

std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!isSlotLockFile(e.path())) names.push_back(e.path().filename().string());
    }
    // Directory iteration has no specified order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string firstDifference(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) return {};
    std::ostringstream s;
    if (expected.size() != actual.size()) {
        s << "size " << actual.size() << " instead of " << expected.size() << "; ";
    }
    // Only the common length is compared, so when one is a prefix of the other just the sizes are
    // reported.
    const std::size_t n = std::min(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (expected[i] != actual[i]) {
            s << "first difference at offset " << i << ": " << int(actual[i]) << " instead of " << int(expected[i]);
            break;
        }
    }
    return s.str();
}

void openUpForEveryone(const fs::path& folder) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::all, fs::perm_options::add, ec);
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        // Only read is added to files, so a read-only career stays unwritable and a program keeps
        // its own execute bits.
        fs::permissions(e.path(), fs::perms::others_read | fs::perms::group_read, fs::perm_options::add, ec);
        // The iterator enters a directory on its next step, after this line has opened it up.
        if (e.is_directory()) fs::permissions(e.path(), fs::perms::all, fs::perm_options::add, ec);
    }
}

}  // namespace faults
