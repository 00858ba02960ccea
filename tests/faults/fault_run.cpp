/*
 * Launches the transfer program, types its answers question by question, and models the new
 * career's bytes as a list of writes. The driving half takes keys and markers from wholeRun(): a
 * caller builds a Launch, starts a ChildProcess with it, then passes that child to answerUpTo().
 * The modelling half derives one ordered write list from careers() and the layout, and the widths,
 * per-step counts and partly written images all come from that list, so they agree with each
 * other. The remaining helpers build strace arguments, poll a file for change and name signals.
 */
#include "fault_run.h"

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "career_layout.h"

namespace faults {

namespace fs = std::filesystem;

// argv holds the program alone; a caller that wants it traced sets launch.wrapper on the result
// before starting the child.
Launch transferLaunch(const fs::path& folder, bool pty) {
    Launch launch;
    launch.argv = {transferProgram().string()};
    launch.folder = folder;
    launch.pty = pty;
    return launch;
}

// Sums the key lengths of the questions before this one: 0 gives 0, and an index past the end
// gives the length of the whole run's keys.
std::size_t keysBefore(std::size_t question) {
    std::size_t n = 0;
    for (std::size_t q = 0; q < question && q < wholeRun().size(); ++q) n += wholeRun()[q].keys.size();
    return n;
}

::testing::AssertionResult answerUpTo(ChildProcess& child, std::size_t to, std::size_t from) {
    // `to` may equal wholeRun().size(), which types everything left and returns without waiting,
    // but must not exceed it, as the loop indexes without a check. A caller continuing from an
    // earlier question must pass it as `from`, or the earlier answers are typed again.
    std::string keys;
    for (std::size_t q = from; q < to; ++q) keys += wholeRun()[q].keys;
    child.send(keys);
    if (to >= wholeRun().size()) return ::testing::AssertionSuccess();
    // The marker's text may have been shown before, so its occurrences are counted; one match
    // alone could be an earlier showing.
    const Question& asked = wholeRun()[to];
    if (!child.waitForText(asked.marker, asked.markerCount)) {
        return ::testing::AssertionFailure() << "the question \"" << asked.name << "\" was not shown ("
                                             << describeStatus(child.status()) << "); output:\n"
                                             << child.plainOutput();
    }
    // Text on the screen does not prove that the program is reading yet. Waiting for that too lets
    // a test send a signal or hang up at a known point.
    if (!child.waitUntilWaiting()) {
        return ::testing::AssertionFailure()
               << "the program did not wait at \"" << asked.name << "\" (" << describeStatus(child.status()) << ")";
    }
    return ::testing::AssertionSuccess();
}

const std::vector<StepQuestion>& stepQuestions() {
    static const std::vector<StepQuestion> steps = [] {
        std::vector<StepQuestion> s;
        for (std::size_t q = 0; q < runScript().questions().size(); ++q) {
            if (!runScript().questions()[q].writes) continue;
            const State before = wholeRun()[q].whileWaiting;
            s.push_back({q, before, static_cast<State>(before + 1)});
        }
        return s;
    }();
    return steps;
}

namespace {

// One write to the new career: where, what, and the step it belongs to.
struct Write {
    layout::Offset at;
    Bytes bytes;
    // The state reached once every write carrying this step has been made.
    State step;
};

// Copies `width` bytes of the old career from file offset `at`. Nothing is checked, so the range
// must lie within the file.
Bytes oldRun(layout::Offset at, std::size_t width) {
    const Bytes& o = careers().oldBytes;
    return Bytes(o.begin() + at, o.begin() + at + static_cast<long>(width));
}

// The writes as the layout has the run make them (the old and the new
// record numbers are the same for the first wingman; the second comes from
// old record 3). The logbook's count is the old career's own (5 fits).
std::vector<Write> writesOfTheRun() {
    using namespace layout;
    // The count sets the width of the last write: with 5 missions it is 3 + 5 * kLogbookSlotSize
    // bytes.
    const auto count = static_cast<std::size_t>(careers().oldBytes[logbook_count.offset]);
    // A wingman's copy starts kStatusBeforeRecord bytes ahead of the record, so the status stored
    // there travels with it.
    auto span = [](Offset record) { return rosterRecordOffset(record) - kStatusBeforeRecord; };
    // Order matters: the one-byte writes replace values in a record just copied, and would be
    // overwritten if they came first. Steps must also stay in ascending order, so that a prefix of
    // the list can stand for a whole state.
    return {
        {rosterRecordOffset(0), oldRun(rosterRecordOffset(0), kRosterRecordSize), kSigned},
        {rosterRecordOffset(0) + kRecordUnknown36, {kUnknown36OnTransfer}, kSigned},
        {rosterRecordOffset(0) + kRecordUnknown38, {kUnknown38OnTransfer}, kSigned},
        {header_block.offset, oldRun(header_block.offset, header_block.width), kSigned},
        {span(1), oldRun(span(1), kTransferSpanWidth), kFirstWingman},
        {rosterRecordOffset(1) + kRecordUnknown36, {kUnknown36OnTransfer}, kFirstWingman},
        {rosterRecordOffset(1) + kRecordUnknown38, {kUnknown38OnTransfer}, kFirstWingman},
        {span(2), oldRun(span(3), kTransferSpanWidth), kSecondWingman},
        {rosterRecordOffset(2) + kRecordUnknown36, {kUnknown36OnTransfer}, kSecondWingman},
        {rosterRecordOffset(2) + kRecordUnknown38, {kUnknown38OnTransfer}, kSecondWingman},
        {logbook_lead.offset, oldRun(logbook_lead.offset, 3 + kLogbookSlotSize * count), kLogbook},
    };
}

}  // namespace

// Entry i is the size of write i in list order, so entries 1 and 2, the single bytes of the
// signature step, are 1. Built on first use and kept.
const std::vector<std::size_t>& newCareerWrites() {
    static const std::vector<std::size_t> widths = [] {
        std::vector<std::size_t> w;
        for (const Write& write : writesOfTheRun()) w.push_back(write.bytes.size());
        return w;
    }();
    return widths;
}

// The list gives 4 for kSigned, 3 for each wingman, 1 for kLogbook and 0 for kUntouched.
std::size_t writesInStep(State after) {
    std::size_t n = 0;
    for (const Write& write : writesOfTheRun()) n += write.step == after ? 1 : 0;
    return n;
}

// Applies the first `writes` entries to a copy of the new career. 0 gives it unchanged, 4
// completes the signature, 5 stops inside the first wingman's step, and anything above 11 gives
// the same as 11.
Bytes newCareerAfterWrites(std::size_t writes) {
    Bytes bytes = careers().newBytes;
    const std::vector<Write> all = writesOfTheRun();
    for (std::size_t i = 0; i < writes && i < all.size(); ++i) {
        // Bytes are replaced in place, so the size stays the same and each write must fit inside
        // the new career.
        std::copy(all[i].bytes.begin(), all[i].bytes.end(), bytes.begin() + all[i].at);
    }
    return bytes;
}

std::vector<std::string> straceOnNewCareer(const std::string& strace, const fs::path& folder,
                                           std::vector<std::string> extra) {
    // -P limits tracing to calls on the new career's path, and the trace goes to /dev/null to stay
    // out of the program's output. `extra` comes last, after these options.
    std::vector<std::string> args = {strace, "-qq", "-o", "/dev/null", "-P", (folder / kNewFile).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

bool waitUntilChanged(const fs::path& path, const Bytes& bytes, ChildProcess& child, Ms deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        // A missing file does not count as changed; polling simply goes on.
        if (fs::is_regular_file(path, ec) && builder::readFile(path) != bytes) return true;
        // Stops early once the child has ended, so false means either that or the deadline.
        if (!child.running()) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

std::string signalName(int sig) {
    // SIGRTMIN may be a run-time value rather than a constant, so it cannot be a case label.
    if (sig == SIGRTMIN) return "SIGRTMIN";
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        case SIGTERM: return "SIGTERM";
        case SIGQUIT: return "SIGQUIT";
        case SIGUSR1: return "SIGUSR1";
        case SIGUSR2: return "SIGUSR2";
        case SIGALRM: return "SIGALRM";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        case SIGVTALRM: return "SIGVTALRM";
        case SIGPROF: return "SIGPROF";
        case SIGTSTP: return "SIGTSTP";
        case SIGCONT: return "SIGCONT";
        // Letters and digits only, such as "signal64", because the result becomes part of test
        // names.
        default: return "signal" + std::to_string(sig);
    }
}

}  // namespace faults
