/*
 * Runs the programs in their savedata folders, checks each run that plays to its end, and files
 * what it cost as named series in a Figures. measureRound leads one round for one build: it calls
 * the single-run functions in a fixed order, and each of them resets its folder first, so that
 * runs sharing a folder start from the same state. The series are found by plain string keys,
 * which the report must spell the same way, since an unknown key reads as 0.
 */
#include "measure.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "career_builder.h"
#include "career_layout.h"
#include "report.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace bench {

// The longest mount point that holds the folder decides. /dev/shm may lie under both / and
// /dev/shm, and the second is the one that counts. An empty path, or one that is not a directory,
// gives false.
bool inMemoryFolder(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    std::ifstream mounts("/proc/self/mounts");
    std::string best;
    std::string bestType;
    const std::string path = fs::canonical(folder, ec).string();
    for (std::string device, point, type, rest; mounts >> device >> point >> type && std::getline(mounts, rest);) {
        // The slash after the prefix keeps /dev/shm2 from counting as part of /dev/shm. The root
        // is let through separately, because its own name already ends in that slash.
        const bool under = path == point || (path.rfind(point, 0) == 0 && (point == "/" || path[point.size()] == '/'));
        // With >= a later mount on the same point replaces an earlier one, which it hides.
        if (under && point.size() >= best.size()) {
            best = point;
            bestType = type;
        }
    }
    return bestType == "tmpfs" || bestType == "ramfs";
}

// Works on its own copy, so sorting leaves the series in round order. An even count gives the mean
// of the middle two: 1, 2, 4, 9 gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A series that was never added gives 0, the same as a true median of 0.
double Figures::med(const std::string& key) const {
    const auto it = series.find(key);
    return it == series.end() ? 0 : median(it->second);
}

// Joins a figure's name and a folder size into one key: "whole cpu" and 300 give "whole cpu@300".
std::string sizeKey(const char* what, int size) { return std::string(what) + "@" + std::to_string(size); }

namespace {

// The share of one CPU the program used while it waited.
double idleShare(PtyRun& run, double span) {
    run.pump(300ms);  // let the screen settle
    const double cpu0 = run.cpuSoFar();
    const Clock::time_point t0 = Clock::now();
    run.pump(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span)));
    const double cpu1 = run.cpuSoFar();
    // Divided by the time that really passed, since the wait may overrun span. 3 ms of CPU over 3
    // s is a share of 0.001.
    return (cpu1 - cpu0) / seconds(Clock::now() - t0);
}

// The cost of starting up stays out of the share, because measuring begins only after the title
// text has been seen. The program is still waiting then, so it is stopped and has no exit status
// to check.
double idleAtTitle(Savedata& folder, double span) {
    folder.reset();
    PtyRun run(folder.path(), {(folder.path() / "TELVORA.EXE").string()});
    run.expect("to quit", "at the title screen");
    const double share = idleShare(run, span);
    run.stop();
    return share;
}

double idleAtQuestion(Savedata& folder, double span) {
    folder.reset();
    PtyRun run(folder.path(), {(folder.path() / "TELVORA.EXE").string()});
    run.expect("to quit", "at the title screen");
    run.send("s");
    run.expect("Your choice", "at the first question");
    run.send("05\r07\r");
    // Waiting for this text makes sure both answers were taken before the idle time begins.
    run.expect("(Y/N)", "at the review of the service record");
    const double share = idleShare(run, span);
    run.stop();
    return share;
}

// The career files as a whole transfer must leave them: checked at every
// run, so that a figure never stands for a run that went wrong.
void checkTransferred(const fs::path& folder) {
    const auto& newBefore = careers().newBytes;
    // The backup is compared with the new career as it was before the run, not with the file the
    // transfer has since rewritten.
    if (builder::readFile(folder / "Backup07.sve") != newBefore) fail("the transfer made no true backup");
    const auto after = builder::readFile(folder / "Career07.sve");
    // The new career must differ from its old bytes and yet keep its length.
    if (after == newBefore || after.size() != newBefore.size()) fail("the transfer did not write the new career");
    const auto name = layout::at(layout::rosterField(2, layout::kRecordName), 0);
    if (after[name] != 'O') fail("the second wingman was not transferred");
    if (builder::readFile(folder / "Career05.sve") != careers().oldBytes) fail("the transfer wrote the old career");
}

}  // namespace

Ended wholeTransfer(Savedata& folder, const std::vector<std::string>& prefix) {
    folder.reset();
    std::vector<std::string> command = prefix;
    command.push_back((folder.path() / "TELVORA.EXE").string());
    PtyRun run(folder.path(), command);
    // Every key is sent at once without waiting for prompts, so no typing delay enters the wall
    // time.
    run.send(transferScript().keys());
    const Ended e = run.finish();
    if (!exitedWith(e, 0)) {
        fail("the whole transfer did not end well (status " + std::to_string(e.status) + "); the output ends:\n" +
             run.outputEnd());
    }
    checkTransferred(folder.path());
    return e;
}

namespace {

// TELVORA.EXE through the title, S, the scan and the listing, handing over
// to a transfer program that ends at once.
Ended listingAlone(Savedata& folder) {
    folder.reset();
    PtyRun run(folder.path(), {(folder.path() / "TELVORA.EXE").string()});
    run.send("s");
    const Ended e = run.finish();
    // The exit status alone would not show that the careers were listed, so a squadron from the
    // listing is looked for as well.
    if (!exitedWith(e, 0) || run.output().find("No. 41 Sqn") == std::string::npos) {
        fail("the listing did not end well (status " + std::to_string(e.status) + ")");
    }
    return e;
}

// The transfer program alone, started directly, through the whole transfer.
Ended transferAlone(Savedata& folder) {
    folder.reset();
    PtyRun run(folder.path(), {(folder.path() / "TELVXFR.CCT").string()});
    // The script is joined partway, because the keys before this point answer the program that is
    // not started here.
    run.send(transferScript().keysFrom("last career"));
    const Ended e = run.finish();
    if (!exitedWith(e, 0)) fail("the transfer program did not end well");
    return e;
}

// `cp` of the new career to its backup, alone and followed by a flush of
// the copy to disk (the second one's wall time).
std::pair<Ended, double> copyCareer(Savedata& folder, const std::string& cp) {
    folder.reset();
    const Ended e = runPlain(folder.path(), {cp, "Career07.sve", "Backup07.sve"});
    if (!exitedWith(e, 0)) fail("cp failed");
    // This clock covers only opening and flushing; the copy's own wall time is added at the end. A
    // 2 ms copy and a 6 ms flush give 8 ms. A read-only descriptor will do, as fsync flushes the
    // file's data whoever wrote it.
    const Clock::time_point t0 = Clock::now();
    const int fd = ::open((folder.path() / "Backup07.sve").c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) fail(std::string("flushing the copy: ") + std::strerror(errno));
    ::close(fd);
    return {e, e.wall + seconds(Clock::now() - t0)};
}

// What the other files add to a whole transfer, beside its floor: each
// program lists the folder once, so the floor is twice what they add to
// the listing alone. Its ratio is taken only where the floor is above the
// noise of the clocks.
struct Added {
    // Seconds in the large folder less seconds in the small one; noise can make either field
    // negative.
    double cpu;
    double wall;
};
// If the listing alone grows by 4 ms, the floor is 8 ms, and a whole transfer that grows by 10 ms
// stands at 1.25 times the floor.
void addFolderCost(Figures& fig, int size, Added whole, Added listing) {
    constexpr double kAboveNoise = 20e-6;  // seconds
    const Added floor{2 * listing.cpu, 2 * listing.wall};
    fig.add(sizeKey("whole cpu added", size), whole.cpu);
    fig.add(sizeKey("whole wall added", size), whole.wall);
    fig.add(sizeKey("floor cpu", size), floor.cpu);
    fig.add(sizeKey("floor wall", size), floor.wall);
    // This test also keeps a zero or negative floor out of the division. A round that fails it
    // adds no ratio, so this series can be shorter than the others, or missing.
    if (floor.cpu > kAboveNoise) fig.add(sizeKey("cpu to floor", size), whole.cpu / floor.cpu);
    if (floor.wall > kAboveNoise) fig.add(sizeKey("wall to floor", size), whole.wall / floor.wall);
}

}  // namespace

// Both folder maps must hold size 0, the base of the comparisons, or at() throws. Series gain one
// value a round, except the in-memory ones, which need such a folder, and the ratios to the floor.
void measureRound(const Options& o, Folders& f, Figures& fig, const std::string& cp, const std::string& label) {
    progress.show(label + ": cp");
    const auto [copy, flushedWall] = copyCareer(*f.plain, cp);
    progress.show(label + ": whole transfer");
    const Ended whole = wholeTransfer(*f.transfer.at(0));
    fig.add("cp wall", copy.wall);
    fig.add("cp cpu", copy.cpu);
    fig.add("cp+flush wall", flushedWall);
    fig.add("whole wall", whole.wall);
    fig.add("whole cpu", whole.cpu);
    fig.add("wall/cp", whole.wall / copy.wall);
    fig.add("wall/cp+flush", whole.wall / flushedWall);
    fig.add("cpu/cp", whole.cpu / copy.cpu);
    fig.add("rss whole", static_cast<double>(whole.maxRssKiB));
    fig.add("rss cp", static_cast<double>(copy.maxRssKiB));

    if (f.inMemory) {
        progress.show(label + ": in memory");
        const auto [memoryCopy, memoryFlushed] = copyCareer(*f.inMemory, cp);
        const Ended memoryWhole = wholeTransfer(*f.inMemory);
        (void)memoryFlushed;
        fig.add("memory cp wall", memoryCopy.wall);
        fig.add("memory whole wall", memoryWhole.wall);
        fig.add("memory wall/cp", memoryWhole.wall / memoryCopy.wall);
    }

    progress.show(label + ": listing");
    const Ended list0 = listingAlone(*f.listing.at(0));
    fig.add("rss selector", static_cast<double>(list0.maxRssKiB));
    // Size 0 takes its figures from the runs already made in this round, which is why the loop
    // below skips it.
    fig.add(sizeKey("whole cpu", 0), whole.cpu);
    fig.add(sizeKey("whole wall", 0), whole.wall);
    fig.add(sizeKey("list cpu", 0), list0.cpu);
    fig.add(sizeKey("list wall", 0), list0.wall);
    for (const int size : o.sizes) {
        if (size == 0) continue;
        progress.show(label + ": " + std::to_string(size) + " other files");
        // Each run beside the run in the folder of careers only that it is
        // compared with.
        const Ended base = wholeTransfer(*f.transfer.at(0));
        // The base runs serve only the ratios and differences; they are not added to the series of
        // size 0, which keeps one value a round.
        const Ended big = wholeTransfer(*f.transfer.at(size));
        const Ended listBase = listingAlone(*f.listing.at(0));
        const Ended listBig = listingAlone(*f.listing.at(size));
        fig.add(sizeKey("whole cpu", size), big.cpu);
        fig.add(sizeKey("whole wall", size), big.wall);
        fig.add(sizeKey("list cpu", size), listBig.cpu);
        fig.add(sizeKey("list wall", size), listBig.wall);
        fig.add(sizeKey("whole cpu ratio", size), big.cpu / base.cpu);
        fig.add(sizeKey("whole wall ratio", size), big.wall / base.wall);
        fig.add(sizeKey("list cpu ratio", size), listBig.cpu / listBase.cpu);
        fig.add(sizeKey("list wall ratio", size), listBig.wall / listBase.wall);
        addFolderCost(fig, size, {big.cpu - base.cpu, big.wall - base.wall},
                      {listBig.cpu - listBase.cpu, listBig.wall - listBase.wall});
    }
    progress.show(label + ": memory");
    // The peak of a whole transfer does not tell the two programs apart, so this one is run by
    // itself. The other's peak was taken from the listing run above.
    fig.add("rss transfer", static_cast<double>(transferAlone(*f.transfer.at(0)).maxRssKiB));
    progress.show(label + ": waiting");
    // Each wait lasts the idle time and 0.3 s of settling: by default 3.3 s, twice a round, or 33
    // s for a build's five rounds.
    fig.add("idle title", idleAtTitle(*f.transfer.at(0), o.idleSeconds));
    fig.add("idle question", idleAtQuestion(*f.transfer.at(0), o.idleSeconds));
}

}  // namespace bench
