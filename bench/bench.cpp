// The benchmark: what the two programs cost, measured on the release build
// running under a pseudo-terminal as a player runs them, in a savedata
// folder that holds both programs (as the players' readme has it). Every
// figure is the median of repeated rounds; within a round the measurements
// are taken in turn, so that a ratio compares runs that saw the same
// machine, and every ratio is taken pair by pair before its median.
//
//   idle CPU       the share of one CPU a program uses while it waits 3 s at
//                  the title screen, and at a Y/N question
//   transfer       a whole transfer (TELVORA.EXE started, every answer typed
//                  ahead, two wingmen, the notable missions of the logbook):
//                  wall and CPU time, as ratios to `cp` of the same career
//                  file to a backup, and the wall time to `cp` followed by a
//                  flush of the copy to disk (the transfer flushes its backup
//                  and the career); and the same in a folder kept in
//                  memory (tmpfs), where a flush costs nothing
//   folder size    the whole transfer, and the listing alone (TELVORA.EXE
//                  started, S, the scan and the listing, then a transfer
//                  program that ends at once), in folders that also hold
//                  300, 3,000, ... other files, as ratios to the same run in
//                  a folder of careers only
//   memory         the peak resident set of each program (wait4's ru_maxrss)
//   system calls   of the whole transfer, per program (strace -f)
//
// Usage: telv_bench --bin <folder of the two programs> [--bin <another>]
//                   [--runs N] [--idle S] [--sizes 0,300,3000,30000]
//                   [--trace <file>]  (keeps the strace log of the whole transfer)
//                   [--memory-folder <folder on tmpfs>]  (default /dev/shm)
// With a second --bin, both builds are measured in every round and shown
// side by side (before and after a change, say).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "career_builder.h"
#include "career_layout.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The launcher every measured program is started through (exec_helper.cpp),
// and the transfer program that ends at once (stub_program.cpp), both beside
// the benchmark.
std::string execHelper;
fs::path stubProgram;

std::vector<char*> argvOf(const std::vector<std::string>& command) {
    std::vector<char*> args;
    if (!execHelper.empty()) args.push_back(const_cast<char*>(execHelper.c_str()));
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ------------------------------------------------------------ progress

// One line on the terminal that each step overwrites; nothing when the
// benchmark's errors go to a file or a pipe, where it would only run
// together with the table.
class Progress {
public:
    Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}
    void show(const std::string& what) {
        if (!shown_) return;
        std::cerr << "\r\x1b[K" << what << std::flush;
    }
    void clear() {
        if (shown_) std::cerr << "\r\x1b[K" << std::flush;
    }

private:
    bool shown_;
};

Progress progress;

// ---------------------------------------------------------------- careers

builder::Pilot pilot(const std::string& name, std::uint8_t status, std::uint8_t rank, std::uint16_t missions,
                     std::uint16_t victories) {
    return builder::pilot(name, status, rank, missions, victories, static_cast<std::uint16_t>(missions * 12),
                          victories > 3 ? 1 : 0);
}

// A finished Axis career with two pilots who may go, and a full logbook
// of which every fifth mission brought a medal, promotion or transfer; and
// a British career just started.
struct Careers {
    std::vector<std::uint8_t> oldBytes;
    std::vector<std::uint8_t> newBytes;
};

const Careers& careers() {
    static const Careers c = [] {
        builder::Career old;
        old.seed = 3;
        old.side = 0;
        old.roster.push_back(pilot("Hans Brandt", 0xC8, 2, 74, 21));
        old.roster.push_back(pilot("Kurt Meyer", 0xC8, 1, 40, 6));
        old.roster.push_back(pilot("Fritz Lang", 0x08, 3, 52, 9));
        old.roster.push_back(pilot("Otto Weber", 0x48, 0, 17, 2));
        old.roster = builder::squadron(std::move(old.roster));
        old.logbook_count = 80;
        for (std::uint8_t s = 0; s < layout::kLogbookSlots; ++s) {
            old.logbook.push_back(builder::entry(s % 5 == 0 ? static_cast<std::uint8_t>(0x40 + s) : 0, s));
        }
        builder::Career fresh;
        fresh.seed = 8;
        fresh.side = 1;
        fresh.unit_line1 = "No. 41 Sqn";
        fresh.unit_line2 = "RAF Biggin Hill";
        fresh.logbook_count = 2;
        return Careers{builder::build(old), builder::build(fresh)};
    }();
    return c;
}

// Every answer of the whole transfer: start, the two careers, the record
// is accurate, enlist, on the other side, sign, more pilots, both wingmen,
// copy the logbook, the notable missions only.
constexpr const char* kWholeTransferKeys = "s05\r07\ryyyyyyycs";

// What else a game's savedata folder gathers: missions, recordings, pilots.
std::string otherFileName(int i) {
    static const char* const kinds[] = {"Mission", "Track", "Pilot"};
    static const char* const endings[] = {".msn", ".trk", ".plt"};
    char name[64];
    std::snprintf(name, sizeof name, "%s%05d%s", kinds[i % 3], i, endings[i % 3]);
    return name;
}

// Which programs a savedata folder holds.
enum class Programs {
    None,     // the programs are started from their build folder
    Both,     // TELVORA.EXE and TELVXFR.CCT, as a player installs them
    Listing,  // TELVORA.EXE, and in place of the transfer program one that ends at once
};

// A savedata folder: the two careers, `others` other files, and the
// programs. reset() puts it back as it was made, before each run.
class Savedata {
public:
    Savedata(const fs::path& bin, Programs programs, int others = 0, const fs::path& under = fs::temp_directory_path()) {
        path_ = under / ("telv-bench-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        for (int i = 0; i < others; ++i) std::ofstream(path_ / otherFileName(i));
        if (programs != Programs::None) {
            fs::copy_file(bin / "TELVORA.EXE", path_ / "TELVORA.EXE");
            fs::copy_file(programs == Programs::Both ? bin / "TELVXFR.CCT" : stubProgram, path_ / "TELVXFR.CCT");
            fs::permissions(path_ / "TELVXFR.CCT", fs::perms::owner_all, fs::perm_options::add);
        }
        others_ = others;
        writeCareers();
    }
    ~Savedata() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Savedata(const Savedata&) = delete;
    Savedata& operator=(const Savedata&) = delete;
    const fs::path& path() const { return path_; }

    // The careers as made, and nothing the last run left (backups, kept
    // backups, anything else).
    void reset() {
        writeCareers();
        std::vector<fs::path> extra;
        for (const auto& entry : fs::directory_iterator(path_)) {
            if (!madeHere(entry.path().filename().string())) extra.push_back(entry.path());
        }
        for (const fs::path& p : extra) fs::remove_all(p);
    }

private:
    void writeCareers() {
        builder::writeFile(path_ / "Career05.sve", careers().oldBytes);
        builder::writeFile(path_ / "Career07.sve", careers().newBytes);
    }

    // One of the files the folder was made with. Told by its name rather
    // than kept in a list: a child of the benchmark carries the benchmark's
    // memory into its peak resident size until it execs.
    bool madeHere(const std::string& name) const {
        for (const char* n : {"Career05.sve", "Career07.sve", "TELVORA.EXE", "TELVXFR.CCT"}) {
            if (name == n) return true;
        }
        const std::size_t digits = name.find_first_of("0123456789");
        if (digits == std::string::npos) return false;
        const int i = std::atoi(name.c_str() + digits);
        return i < others_ && name == otherFileName(i);
    }

    static inline int next_ = 0;
    fs::path path_;
    int others_ = 0;
};

// ------------------------------------------------------------ processes

struct Ended {
    double wall = 0;  // from the start to the end of the process
    double cpu = 0;   // user + system
    long maxRssKiB = 0;
    int status = 0;
};

// The CPU time a running process has used so far, in seconds: the
// scheduler's nanoseconds where the kernel keeps them, else clock ticks.
double cpuSoFar(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    if (schedstat >> ns) return static_cast<double>(ns) / 1e9;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) fail("cannot read the CPU time of process " + std::to_string(pid));
    std::istringstream fields(line.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A program under a fresh 80x25 pseudo-terminal, in `folder`.
class PtyRun {
public:
    PtyRun(const fs::path& folder, const std::vector<std::string>& command) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        started_ = Clock::now();
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) fail(std::string("forkpty: ") + std::strerror(errno));
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0) _exit(126);
            std::vector<char*> args = argvOf(command);
            char* const envp[] = {const_cast<char*>("LANG=C.UTF-8"), const_cast<char*>("LC_ALL=C.UTF-8"),
                                  const_cast<char*>("TERM=xterm"), const_cast<char*>("PATH=/usr/bin:/bin"),
                                  nullptr};
            ::execve(args[0], args.data(), envp);
            _exit(127);
        }
    }
    ~PtyRun() {
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        ::close(master_);
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

    void send(std::string_view keys) {
        while (!keys.empty()) {
            const ssize_t n = ::write(master_, keys.data(), keys.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail(std::string("writing to the pseudo-terminal: ") + std::strerror(errno));
            keys.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Reads what the program writes for up to `span`, or until `text` has
    // come (when given) or the program has gone; true when the text came.
    bool pump(Clock::duration span, std::string_view text = {}) {
        const Clock::time_point until = Clock::now() + span;
        for (;;) {
            if (!text.empty() && output_.find(text, searched_) != std::string::npos) {
                searched_ = output_.size();
                return true;
            }
            if (gone_) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) continue;
            char buffer[8192];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                output_.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno == EIO) {
                // Every end of the terminal is closed: the program has ended.
                gone_ = true;
                goneAt_ = Clock::now();
            } else if (errno != EINTR && errno != EAGAIN) {
                fail(std::string("reading the pseudo-terminal: ") + std::strerror(errno));
            }
        }
    }
    void expect(std::string_view text, const char* where) {
        if (!pump(10s, text)) fail(std::string("no \"") + std::string(text) + "\" " + where + "; the output ends:\n" +
                                   output_.substr(output_.size() > 600 ? output_.size() - 600 : 0));
    }

    // Reads to the end of the output and waits for the process.
    Ended finish(Clock::duration deadline = 60s) {
        pump(deadline);
        rusage usage{};
        int status = 0;
        if (::wait4(pid_, &status, 0, &usage) != pid_) fail(std::string("wait4: ") + std::strerror(errno));
        const Clock::time_point endedAt = gone_ ? goneAt_ : Clock::now();
        ended_ = true;
        Ended e;
        e.wall = seconds(endedAt - started_);
        e.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        e.maxRssKiB = usage.ru_maxrss;
        e.status = status;
        return e;
    }
    Ended stop() {
        ::kill(pid_, SIGTERM);
        return finish(5s);
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
    std::size_t searched_ = 0;
    bool gone_ = false;
    bool ended_ = false;
    Clock::time_point started_;
    Clock::time_point goneAt_;
};

// A plain child process (no terminal), waited for.
Ended runPlain(const fs::path& folder, const std::vector<std::string>& command) {
    const Clock::time_point started = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> args = argvOf(command);
        ::execv(args[0], args.data());
        _exit(127);
    }
    rusage usage{};
    int status = 0;
    if (::wait4(pid, &status, 0, &usage) != pid) fail(std::string("wait4: ") + std::strerror(errno));
    Ended e;
    e.wall = seconds(Clock::now() - started);
    e.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    e.maxRssKiB = usage.ru_maxrss;
    e.status = status;
    return e;
}

bool exitedWith(const Ended& e, int code) { return WIFEXITED(e.status) && WEXITSTATUS(e.status) == code; }

std::optional<std::string> findProgram(const char* name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return std::nullopt;
}

// ------------------------------------------------------------ measurements

struct Options {
    std::vector<fs::path> bins;
    int runs = 5;
    double idleSeconds = 3;
    std::vector<int> sizes{0, 300, 3000, 30000};
    fs::path trace;  // where to keep the strace log of the whole transfer
    fs::path memory = "/dev/shm";  // a folder in memory, for the wall time without flushes
};

// True when `folder` lies on a file system kept in memory, where a flush
// returns at once.
bool inMemoryFolder(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    std::ifstream mounts("/proc/self/mounts");
    std::string best;
    std::string bestType;
    const std::string path = fs::canonical(folder, ec).string();
    for (std::string device, point, type, rest; mounts >> device >> point >> type && std::getline(mounts, rest);) {
        const bool under = path == point || (path.rfind(point, 0) == 0 && (point == "/" || path[point.size()] == '/'));
        if (under && point.size() >= best.size()) {
            best = point;
            bestType = type;
        }
    }
    return bestType == "tmpfs" || bestType == "ramfs";
}

// The share of one CPU the program used while it waited.
double idleShare(PtyRun& run, double span) {
    run.pump(300ms);  // let the screen settle
    const double cpu0 = cpuSoFar(run.pid());
    const Clock::time_point t0 = Clock::now();
    run.pump(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span)));
    const double cpu1 = cpuSoFar(run.pid());
    return (cpu1 - cpu0) / seconds(Clock::now() - t0);
}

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
    run.expect("(Y/N)", "at the review of the service record");
    const double share = idleShare(run, span);
    run.stop();
    return share;
}

// The career files as a whole transfer must leave them: checked at every
// run, so that a figure never stands for a run that went wrong.
void checkTransferred(const fs::path& folder) {
    const auto& newBefore = careers().newBytes;
    if (builder::readFile(folder / "Backup07.sve") != newBefore) fail("the transfer made no true backup");
    const auto after = builder::readFile(folder / "Career07.sve");
    if (after == newBefore || after.size() != newBefore.size()) fail("the transfer did not write the new career");
    const auto name = layout::at(layout::rosterField(2, layout::kRecordName), 0);
    if (after[name] != 'O') fail("the second wingman was not transferred");
    if (builder::readFile(folder / "Career05.sve") != careers().oldBytes) fail("the transfer wrote the old career");
}

Ended wholeTransfer(Savedata& folder, const std::vector<std::string>& prefix = {}) {
    folder.reset();
    std::vector<std::string> command = prefix;
    command.push_back((folder.path() / "TELVORA.EXE").string());
    PtyRun run(folder.path(), command);
    run.send(kWholeTransferKeys);
    const Ended e = run.finish();
    if (!exitedWith(e, 0)) {
        fail("the whole transfer did not end well (status " + std::to_string(e.status) + "); the output ends:\n" +
             run.output().substr(run.output().size() > 600 ? run.output().size() - 600 : 0));
    }
    checkTransferred(folder.path());
    return e;
}

// TELVORA.EXE through the title, S, the scan and the listing, handing over
// to a transfer program that ends at once.
Ended listingAlone(Savedata& folder) {
    folder.reset();
    PtyRun run(folder.path(), {(folder.path() / "TELVORA.EXE").string()});
    run.send("s");
    const Ended e = run.finish();
    if (!exitedWith(e, 0) || run.output().find("No. 41 Sqn") == std::string::npos) {
        fail("the listing did not end well (status " + std::to_string(e.status) + ")");
    }
    return e;
}

// The transfer program alone, started directly, through the whole transfer.
Ended transferAlone(Savedata& folder) {
    folder.reset();
    PtyRun run(folder.path(), {(folder.path() / "TELVXFR.CCT").string()});
    run.send(std::string(kWholeTransferKeys).substr(1));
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
    const Clock::time_point t0 = Clock::now();
    const int fd = ::open((folder.path() / "Backup07.sve").c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) fail(std::string("flushing the copy: ") + std::strerror(errno));
    ::close(fd);
    return {e, e.wall + seconds(Clock::now() - t0)};
}

// ------------------------------------------------------------ system calls

struct CallCount {
    long total = 0;
    std::map<std::string, long> byName;
    void add(const std::string& name) {
        ++total;
        ++byName[name];
    }
    long of(const std::string& name) const {
        const auto it = byName.find(name);
        return it == byName.end() ? 0 : it->second;
    }
    std::string top(std::size_t n) const {
        std::vector<std::pair<std::string, long>> v(byName.begin(), byName.end());
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string out;
        for (std::size_t i = 0; i < v.size() && i < n; ++i) {
            out += (i ? ", " : "") + v[i].first + " " + std::to_string(v[i].second);
        }
        return out;
    }
};

struct TransferCalls {
    CallCount selector;  // up to and with its exec of the transfer program
    CallCount transfer;
    long whole() const { return selector.total + transfer.total; }
};

// The system calls of a whole transfer, from a full strace log: the
// transfer program takes the selector's place in the same process, so its
// calls are those after the selector's exec of it.
std::optional<TransferCalls> syscallsOfTransfer(Savedata& folder, const fs::path& keep = {}) {
    static const std::optional<std::string> strace = findProgram("strace");
    if (!strace) return std::nullopt;
    const fs::path log = fs::temp_directory_path() / ("telv-bench-strace-" + std::to_string(::getpid()));
    wholeTransfer(folder, {*strace, "-f", "-qq", "-o", log.string(), "--"});
    std::ifstream in(log);
    std::string line;
    TransferCalls calls;
    bool inTransfer = false;
    while (std::getline(in, line)) {
        // "PID name(arguments) = result"; a call split by another
        // process's is counted at its start, not at its "resumed" end.
        std::size_t at = line.find_first_not_of("0123456789");
        if (at == std::string::npos || at == 0 || line[at] != ' ') continue;
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos || line.compare(at, 4, "<...") == 0) continue;
        const std::size_t paren = line.find('(', at);
        if (paren == std::string::npos) continue;
        const std::string name = line.substr(at, paren - at);
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
            continue;
        }
        (inTransfer ? calls.transfer : calls.selector).add(name);
        if (name == "execve" && line.find("TELVXFR.CCT") != std::string::npos && line.find(") = 0") != std::string::npos) {
            inTransfer = true;
        }
    }
    if (!keep.empty()) {
        fs::copy_file(log, keep, fs::copy_options::overwrite_existing);
    }
    fs::remove(log);
    if (calls.selector.total == 0) return std::nullopt;
    return calls;
}

// ------------------------------------------------------------ figures

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fixed(double v, int digits) {
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", digits, v);
    return s;
}

// What one build measured, round by round.
struct Figures {
    std::map<std::string, std::vector<double>> series;
    void add(const std::string& key, double v) { series[key].push_back(v); }
    double med(const std::string& key) const {
        const auto it = series.find(key);
        return it == series.end() ? 0 : median(it->second);
    }
    std::optional<TransferCalls> calls;
    std::map<int, std::optional<TransferCalls>> callsBySize;
};

std::string sizeKey(const char* what, int size) { return std::string(what) + "@" + std::to_string(size); }

// The folders of one build, made once: the savedata folders of each size
// take time to fill.
struct Folders {
    std::unique_ptr<Savedata> plain;                      // for cp, the idle and memory figures
    // A folder where a flush costs nothing (in memory: tmpfs), where there
    // is one: the wall time without the flushes' wait for the disk.
    std::unique_ptr<Savedata> inMemory;
    std::map<int, std::unique_ptr<Savedata>> transfer;    // by the number of other files
    std::map<int, std::unique_ptr<Savedata>> listing;
};

void measureRound(const Options& o, const fs::path& bin, Folders& f, Figures& fig, const std::string& cp,
                  const std::string& label) {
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
    }
    progress.show(label + ": memory");
    fig.add("rss transfer", static_cast<double>(transferAlone(*f.transfer.at(0)).maxRssKiB));
    progress.show(label + ": waiting");
    fig.add("idle title", idleAtTitle(*f.transfer.at(0), o.idleSeconds));
    fig.add("idle question", idleAtQuestion(*f.transfer.at(0), o.idleSeconds));
    (void)bin;
}

// ------------------------------------------------------------ the machine

std::string firstLineOf(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string osName() {
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string v = line.substr(12);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return "unknown OS";
}

// The CPU quota of the benchmark's control group, where one is set; a
// share of a host's cores that is not a quota cannot be seen from inside.
std::string cpuQuota() {
    const std::string v2 = firstLineOf("/sys/fs/cgroup/cpu.max");
    if (!v2.empty()) {
        std::istringstream in(v2);
        std::string quota;
        double period = 0;
        in >> quota >> period;
        if (quota != "max" && period > 0) return fixed(std::stod(quota) / period, 2) + " cores (cgroup quota)";
        return "no cgroup quota";
    }
    const std::string quota = firstLineOf("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::string period = firstLineOf("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    if (!quota.empty() && !period.empty() && quota != "-1" && std::stod(period) > 0) {
        return fixed(std::stod(quota) / std::stod(period), 2) + " cores (cgroup quota)";
    }
    return "no cgroup quota";
}

std::string machine() {
    utsname u{};
    ::uname(&u);
    std::string cpu;
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    return "nproc " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + ", " + cpuQuota() + ", load " +
           firstLineOf("/proc/loadavg").substr(0, 14) + "\n  " + cpu + "\n  " + osName() + ", " + u.sysname + " " +
           u.release + ", compiler " +
#if defined(__clang__)
           "clang " __clang_version__
#elif defined(__GNUC__)
           "gcc " __VERSION__
#else
           "unknown"
#endif
           + ", release build";
}

// ------------------------------------------------------------ the table

class Table {
public:
    explicit Table(std::vector<std::string> heads) : heads_(std::move(heads)) {}
    void row(std::string label, std::vector<std::string> cells, std::string goal = {}) {
        rows_.push_back({std::move(label), std::move(cells), std::move(goal)});
    }
    void gap() { rows_.push_back({}); }
    void print(std::ostream& out) const {
        std::size_t labelWidth = 0;
        std::vector<std::size_t> width(heads_.size(), 0);
        for (std::size_t i = 0; i < heads_.size(); ++i) width[i] = heads_[i].size();
        for (const Row& r : rows_) {
            labelWidth = std::max(labelWidth, r.label.size());
            for (std::size_t i = 0; i < r.cells.size() && i < width.size(); ++i) {
                width[i] = std::max(width[i], r.cells[i].size());
            }
        }
        auto line = [&](const std::string& label, const std::vector<std::string>& cells, const std::string& goal) {
            std::string s = "  " + label + std::string(labelWidth - label.size(), ' ');
            for (std::size_t i = 0; i < width.size(); ++i) {
                const std::string c = i < cells.size() ? cells[i] : "";
                s += "  " + std::string(width[i] - c.size(), ' ') + c;
            }
            if (!goal.empty()) s += "   " + goal;
            out << s << "\n";
        };
        line("", heads_, "goal");
        for (const Row& r : rows_) {
            if (r.label.empty() && r.cells.empty()) {
                out << "\n";
            } else {
                line(r.label, r.cells, r.goal);
            }
        }
    }

private:
    struct Row {
        std::string label;
        std::vector<std::string> cells;
        std::string goal;
    };
    std::vector<std::string> heads_;
    std::vector<Row> rows_;
};

std::string withThousands(int n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return s;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--bin") {
            o.bins.push_back(fs::absolute(value()));
        } else if (a == "--runs") {
            o.runs = std::max(1, std::stoi(value()));
        } else if (a == "--idle") {
            o.idleSeconds = std::stod(value());
        } else if (a == "--memory-folder") {
            o.memory = value();
        } else if (a == "--trace") {
            o.trace = fs::absolute(value());
        } else if (a == "--sizes") {
            o.sizes = {0};
            std::istringstream in(value());
            for (std::string n; std::getline(in, n, ',');) {
                if (!n.empty() && std::stoi(n) > 0) o.sizes.push_back(std::stoi(n));
            }
        } else {
            fail("usage: telv_bench --bin <folder of the programs> [--bin <another>] [--runs N] [--idle seconds] "
                 "[--sizes 0,300,3000,30000] [--trace <file for the strace log of the whole transfer>] "
                 "[--memory-folder <a folder on tmpfs, default /dev/shm>]");
        }
    }
    if (o.bins.empty()) fail("--bin <folder of TELVORA.EXE and TELVXFR.CCT> is needed");
    for (const fs::path& bin : o.bins) {
        for (const char* p : {"TELVORA.EXE", "TELVXFR.CCT"}) {
            if (!fs::exists(bin / p)) fail((bin / p).string() + " is not there");
        }
    }
    std::sort(o.sizes.begin(), o.sizes.end());
    o.sizes.erase(std::unique(o.sizes.begin(), o.sizes.end()), o.sizes.end());
    return o;
}

std::string labelOf(const fs::path& bin) {
    // The build folder's name, without the bin folder inside it.
    const fs::path p = bin.filename() == "bin" ? bin.parent_path() : bin;
    return p.filename().string();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            const fs::path beside = fs::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
            if (::access((beside / "telv_bench_exec").c_str(), X_OK) == 0) execHelper = (beside / "telv_bench_exec").string();
            stubProgram = beside / "telv_bench_stub";
        }
        if (execHelper.empty()) std::cerr << "telv_bench_exec not found: peak memory includes the benchmark's own\n";
        if (stubProgram.empty() || ::access(stubProgram.c_str(), X_OK) != 0) fail("telv_bench_stub is not beside the benchmark");
        const std::optional<std::string> cp = findProgram("cp");
        if (!cp) fail("cp is not installed");

        std::vector<Folders> folders(o.bins.size());
        for (std::size_t b = 0; b < o.bins.size(); ++b) {
            Folders& f = folders[b];
            progress.show("making the savedata folders of " + labelOf(o.bins[b]));
            f.plain = std::make_unique<Savedata>(o.bins[b], Programs::Both);
            if (inMemoryFolder(o.memory)) {
                f.inMemory = std::make_unique<Savedata>(o.bins[b], Programs::Both, 0, o.memory);
            }
            for (const int size : o.sizes) {
                f.transfer[size] = std::make_unique<Savedata>(o.bins[b], Programs::Both, size);
                f.listing[size] = std::make_unique<Savedata>(o.bins[b], Programs::Listing, size);
            }
        }

        std::vector<Figures> figures(o.bins.size());
        for (int r = 0; r < o.runs; ++r) {
            for (std::size_t b = 0; b < o.bins.size(); ++b) {
                const std::string label = "round " + std::to_string(r + 1) + " of " + std::to_string(o.runs) + ", " +
                                          labelOf(o.bins[b]);
                measureRound(o, o.bins[b], folders[b], figures[b], *cp, label);
            }
        }
        for (std::size_t b = 0; b < o.bins.size(); ++b) {
            progress.show("system calls, " + labelOf(o.bins[b]));
            fs::path keep = o.trace;
            if (!keep.empty() && b > 0) keep += "." + std::to_string(b + 1);
            figures[b].calls = syscallsOfTransfer(*folders[b].transfer.at(0), keep);
            for (const int size : o.sizes) {
                if (size != 0) figures[b].callsBySize[size] = syscallsOfTransfer(*folders[b].transfer.at(size));
            }
        }
        progress.clear();

        std::vector<std::string> heads;
        for (const fs::path& bin : o.bins) heads.push_back(labelOf(bin));
        auto cells = [&](const std::function<std::string(const Figures&)>& cell) {
            std::vector<std::string> v;
            for (const Figures& f : figures) v.push_back(cell(f));
            return v;
        };
        auto ms = [](double s) { return fixed(1000 * s, 2) + " ms"; };
        auto ratio = [](double r) { return fixed(r, 2) + " x"; };
        auto pct = [](double s) { return fixed(100 * s, 3) + " %"; };
        auto mib = [](double kib) { return fixed(kib / 1024, 2) + " MiB"; };

        std::cout << "TELVORA/TELVXFR benchmark: medians of " << o.runs << " rounds\n  " << machine() << "\n\n";
        Table t(heads);
        const std::string idle = fixed(o.idleSeconds, o.idleSeconds == static_cast<int>(o.idleSeconds) ? 0 : 1);
        t.row("CPU while waiting " + idle + " s at the title screen", cells([&](const Figures& f) { return pct(f.med("idle title")); }),
              "below 1 %");
        t.row("CPU while waiting " + idle + " s at a Y/N question", cells([&](const Figures& f) { return pct(f.med("idle question")); }),
              "below 1 %");
        t.gap();
        t.row("whole transfer, wall time", cells([&](const Figures& f) { return ms(f.med("whole wall")); }));
        t.row("  cp of the career", cells([&](const Figures& f) { return ms(f.med("cp wall")); }));
        t.row("  cp of the career, then a flush of the copy", cells([&](const Figures& f) { return ms(f.med("cp+flush wall")); }));
        t.row("  ratio to cp", cells([&](const Figures& f) { return ratio(f.med("wall/cp")); }));
        t.row("  ratio to cp and a flush", cells([&](const Figures& f) { return ratio(f.med("wall/cp+flush")); }), "at most 1.5 x");
        if (!folders.empty() && folders[0].inMemory) {
            t.row("  in a folder in memory (" + o.memory.string() + "): flushes cost nothing",
                  cells([&](const Figures& f) { return ms(f.med("memory whole wall")); }));
            t.row("    cp there", cells([&](const Figures& f) { return ms(f.med("memory cp wall")); }));
            t.row("    ratio to cp there", cells([&](const Figures& f) { return ratio(f.med("memory wall/cp")); }),
                  "at most 1.5 x");
        }
        t.row("whole transfer, CPU time", cells([&](const Figures& f) { return ms(f.med("whole cpu")); }));
        t.row("  cp of the career", cells([&](const Figures& f) { return ms(f.med("cp cpu")); }));
        t.row("  ratio to cp", cells([&](const Figures& f) { return ratio(f.med("cpu/cp")); }), "at most 1.5 x");
        t.gap();
        for (const char* what : {"whole", "list"}) {
            const bool whole = std::string(what) == "whole";
            t.row(whole ? "whole transfer, by other files in the folder" : "listing alone, by other files in the folder",
                  std::vector<std::string>(heads.size()));
            for (const int size : o.sizes) {
                const std::string k = std::string(what);
                t.row("  " + withThousands(size) + ": CPU, wall", cells([&](const Figures& f) {
                          return ms(f.med(sizeKey((k + " cpu").c_str(), size))) + ", " +
                                 ms(f.med(sizeKey((k + " wall").c_str(), size)));
                      }));
                if (size == 0) continue;
                t.row("    ratio to 0 other files: CPU, wall", cells([&](const Figures& f) {
                          return ratio(f.med(sizeKey((k + " cpu ratio").c_str(), size))) + ", " +
                                 ratio(f.med(sizeKey((k + " wall ratio").c_str(), size)));
                      }),
                      size == 3000 ? "at most 1.2 x" : "");
            }
        }
        t.gap();
        t.row("peak resident memory, TELVORA.EXE", cells([&](const Figures& f) { return mib(f.med("rss selector")); }), "below 4 MiB");
        t.row("peak resident memory, TELVXFR.CCT", cells([&](const Figures& f) { return mib(f.med("rss transfer")); }), "below 4 MiB");
        t.row("peak resident memory, whole transfer", cells([&](const Figures& f) { return mib(f.med("rss whole")); }));
        t.row("  cp", cells([&](const Figures& f) { return mib(f.med("rss cp")); }));
        t.gap();
        auto count = [](const std::optional<TransferCalls>& c, const std::function<long(const TransferCalls&)>& of) {
            return c ? std::to_string(of(*c)) : std::string("not counted");
        };
        t.row("system calls, whole transfer (strace -f)", cells([&](const Figures& f) {
                  return count(f.calls, [](const TransferCalls& c) { return c.whole(); });
              }),
              "at most 250");
        t.row("  TELVORA.EXE", cells([&](const Figures& f) {
                  return count(f.calls, [](const TransferCalls& c) { return c.selector.total; });
              }));
        t.row("  TELVXFR.CCT", cells([&](const Figures& f) {
                  return count(f.calls, [](const TransferCalls& c) { return c.transfer.total; });
              }));
        for (const int size : o.sizes) {
            if (size == 0) continue;
            t.row("  with " + withThousands(size) + " other files (getdents64)", cells([&](const Figures& f) {
                      const auto it = f.callsBySize.find(size);
                      if (it == f.callsBySize.end() || !it->second) return std::string("not counted");
                      return std::to_string(it->second->whole()) + " (" +
                             std::to_string(it->second->selector.of("getdents64") + it->second->transfer.of("getdents64")) +
                             ")";
                  }));
        }
        t.print(std::cout);
        for (std::size_t b = 0; b < o.bins.size(); ++b) {
            const auto& c = figures[b].calls;
            if (!c) continue;
            std::cout << "\n  system calls of " << heads[b] << ":\n    TELVORA.EXE  " << c->selector.top(8)
                      << "\n    TELVXFR.CCT  " << c->transfer.top(8) << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        progress.clear();
        std::cerr << "telv_bench: " << e.what() << "\n";
        return 1;
    }
}
