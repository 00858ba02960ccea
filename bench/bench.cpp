// The benchmark: what the two programs cost, measured on the release build
// running under a pseudo-terminal as a player runs them. Every figure is the
// median of repeated runs, the runs of the different measurements taken in
// turn so that they see the same machine.
//
//   idle CPU     the share of one CPU a program uses while it waits 3 s at
//                the title screen, and at a Y/N question
//   transfer     a whole transfer (TELVORA.EXE started, every answer typed
//                ahead, two wingmen, the notable missions of the logbook):
//                wall and CPU time, and both as a ratio to `cp` of the same
//                career file to a backup
//   memory       the peak resident set of each program (wait4's ru_maxrss)
//   syscalls     the system calls of the whole transfer (strace -c -f)
//
// Usage: telv_bench --bin <folder of the two programs> [--runs N] [--idle S]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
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
#include <iostream>
#include <map>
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

// The launcher every measured program is started through (exec_helper.cpp).
std::string execHelper;

std::vector<char*> argvOf(const std::vector<std::string>& command) {
    std::vector<char*> args;
    if (!execHelper.empty()) args.push_back(const_cast<char*>(execHelper.c_str()));
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---------------------------------------------------------------- careers

builder::Pilot pilot(const std::string& name, std::uint8_t status, std::uint8_t rank, std::uint16_t missions,
                     std::uint16_t victories) {
    return builder::pilot(name, status, rank, missions, victories, static_cast<std::uint16_t>(missions * 12),
                          victories > 3 ? 1 : 0);
}

// A finished Axis career with two pilots who may go, and a full logbook
// of which every fifth mission brought a medal, promotion or transfer; and
// a British career just started.
void writeCareers(const fs::path& folder) {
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
    builder::writeFile(folder / "Career05.sve", builder::build(old));

    builder::Career fresh;
    fresh.seed = 8;
    fresh.side = 1;
    fresh.unit_line1 = "No. 41 Sqn";
    fresh.unit_line2 = "RAF Biggin Hill";
    fresh.logbook_count = 2;
    builder::writeFile(folder / "Career07.sve", builder::build(fresh));
}

// Every answer of the whole transfer: start, the two careers, the record
// is accurate, enlist, on the other side, sign, more pilots, both wingmen,
// copy the logbook, the notable missions only.
constexpr const char* kWholeTransferKeys = "s05\r07\ryyyyyyycs";

class Folder {
public:
    Folder() {
        path_ = fs::temp_directory_path() / ("telv-bench-" + std::to_string(::getpid()) + "-" + std::to_string(next_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
        writeCareers(path_);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }

private:
    static inline int next_ = 0;
    fs::path path_;
};

// ------------------------------------------------------------ processes

struct Ended {
    double wall = 0;    // from the start to the end of the process
    double cpu = 0;     // user + system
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
    Ended finish(Clock::duration deadline = 30s) {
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
    fs::path bin;
    int runs = 5;
    double idleSeconds = 3;
};

// The share of one CPU the program used while it waited.
double idleShare(PtyRun& run, double span) {
    run.pump(300ms);  // let the screen settle
    const double cpu0 = cpuSoFar(run.pid());
    const Clock::time_point t0 = Clock::now();
    run.pump(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(span)));
    const double cpu1 = cpuSoFar(run.pid());
    return (cpu1 - cpu0) / seconds(Clock::now() - t0);
}

double idleAtTitle(const Options& o) {
    Folder folder;
    PtyRun run(folder.path(), {(o.bin / "TELVORA.EXE").string()});
    run.expect("to quit", "at the title screen");
    const double share = idleShare(run, o.idleSeconds);
    run.stop();
    return share;
}

double idleAtQuestion(const Options& o) {
    Folder folder;
    PtyRun run(folder.path(), {(o.bin / "TELVORA.EXE").string()});
    run.expect("to quit", "at the title screen");
    run.send("s");
    run.expect("Your choice", "at the first question");
    run.send("05\r07\r");
    run.expect("(Y/N)", "at the review of the service record");
    const double share = idleShare(run, o.idleSeconds);
    run.stop();
    return share;
}

// The career files as a whole transfer must leave them: checked once per
// run, so that a figure never stands for a run that went wrong.
void checkTransferred(const fs::path& folder, const std::vector<std::uint8_t>& newBefore) {
    if (builder::readFile(folder / "Backup07.sve") != newBefore) fail("the transfer made no true backup");
    const auto after = builder::readFile(folder / "Career07.sve");
    if (after == newBefore || after.size() != newBefore.size()) fail("the transfer did not write the new career");
    const auto name = layout::at(layout::rosterField(2, layout::kRecordName), 0);
    if (after[name] != 'O') fail("the second wingman was not transferred");
}

Ended wholeTransfer(const Options& o, const std::vector<std::string>& prefix = {}) {
    Folder folder;
    const auto newBefore = builder::readFile(folder.path() / "Career07.sve");
    std::vector<std::string> command = prefix;
    command.push_back((o.bin / "TELVORA.EXE").string());
    PtyRun run(folder.path(), command);
    run.send(kWholeTransferKeys);
    const Ended e = run.finish();
    if (!exitedWith(e, 0)) fail("the whole transfer did not end well (status " + std::to_string(e.status) + ")");
    checkTransferred(folder.path(), newBefore);
    return e;
}

Ended copyCareer(const std::string& cp) {
    Folder folder;
    const Ended e = runPlain(folder.path(), {cp, "Career07.sve", "Backup07.sve"});
    if (!exitedWith(e, 0)) fail("cp failed");
    return e;
}

// The selector alone: title, S, the scan; its hand-over then fails, as
// the transfer program is not beside it.
Ended selectorAlone(const Options& o) {
    Folder folder;
    fs::copy_file(o.bin / "TELVORA.EXE", folder.path() / "TELVORA.EXE");
    PtyRun run(folder.path(), {(folder.path() / "TELVORA.EXE").string()});
    run.send("s");
    return run.finish();
}

// The transfer program alone, started directly, through the whole transfer.
Ended transferAlone(const Options& o) {
    Folder folder;
    PtyRun run(folder.path(), {(o.bin / "TELVXFR.CCT").string()});
    run.send(std::string(kWholeTransferKeys).substr(1));
    const Ended e = run.finish();
    if (!exitedWith(e, 0)) fail("the transfer program did not end well");
    return e;
}

struct SyscallCount {
    long total = 0;
    std::vector<std::pair<std::string, long>> top;
};

std::optional<SyscallCount> syscallsOfTransfer(const Options& o) {
    const std::optional<std::string> strace = findProgram("strace");
    if (!strace) return std::nullopt;
    const fs::path log = fs::temp_directory_path() / ("telv-bench-strace-" + std::to_string(::getpid()));
    wholeTransfer(o, {*strace, "-f", "-c", "-o", log.string(), "--"});
    std::ifstream in(log);
    std::string line;
    SyscallCount count;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // % time, seconds, usecs/call, calls, [errors], syscall
        if (f.size() < 5 || f[0].find_first_not_of("0123456789.") != std::string::npos) continue;
        const long calls = std::stol(f[3]);
        if (f.back() == "total") {
            count.total = calls;
        } else {
            count.top.emplace_back(f.back(), calls);
        }
    }
    fs::remove(log);
    std::sort(count.top.begin(), count.top.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (count.top.size() > 6) count.top.resize(6);
    if (count.total == 0) return std::nullopt;
    return count;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fixed(double v, int digits) {
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", digits, v);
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
            o.bin = value();
        } else if (a == "--runs") {
            o.runs = std::max(1, std::stoi(value()));
        } else if (a == "--idle") {
            o.idleSeconds = std::stod(value());
        } else {
            fail("usage: telv_bench --bin <folder of the programs> [--runs N] [--idle seconds]");
        }
    }
    if (o.bin.empty()) fail("--bin <folder of TELVORA.EXE and TELVXFR.CCT> is needed");
    o.bin = fs::absolute(o.bin);
    for (const char* p : {"TELVORA.EXE", "TELVXFR.CCT"}) {
        if (!fs::exists(o.bin / p)) fail((o.bin / p).string() + " is not there");
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            const fs::path helper = fs::path(std::string(self, static_cast<std::size_t>(n))).parent_path() / "telv_bench_exec";
            if (::access(helper.c_str(), X_OK) == 0) execHelper = helper.string();
        }
        if (execHelper.empty()) std::cerr << "telv_bench_exec not found: peak memory includes the benchmark's own\n";
        const std::optional<std::string> cp = findProgram("cp");
        if (!cp) fail("cp is not installed");

        std::vector<double> idleTitle, idleQuestion, transferWall, transferCpu, cpWall, cpCpu, wallRatio, cpuRatio;
        std::vector<double> rssSelector, rssTransfer, rssWhole, rssCp;
        for (int r = 0; r < o.runs; ++r) {
            std::cerr << "run " << (r + 1) << " of " << o.runs << "\r" << std::flush;
            const Ended copy = copyCareer(*cp);
            const Ended whole = wholeTransfer(o);
            cpWall.push_back(copy.wall);
            cpCpu.push_back(copy.cpu);
            transferWall.push_back(whole.wall);
            transferCpu.push_back(whole.cpu);
            wallRatio.push_back(whole.wall / copy.wall);
            cpuRatio.push_back(whole.cpu / copy.cpu);
            rssWhole.push_back(static_cast<double>(whole.maxRssKiB));
            rssCp.push_back(static_cast<double>(copy.maxRssKiB));
            rssSelector.push_back(static_cast<double>(selectorAlone(o).maxRssKiB));
            rssTransfer.push_back(static_cast<double>(transferAlone(o).maxRssKiB));
            idleTitle.push_back(idleAtTitle(o));
            idleQuestion.push_back(idleAtQuestion(o));
        }
        std::cerr << "                \r";
        const std::optional<SyscallCount> calls = syscallsOfTransfer(o);

        const double mib = 1024.0;
        std::cout << "TELVORA/TELVXFR benchmark: medians of " << o.runs << " runs, " << std::thread::hardware_concurrency()
                  << " cores\n\n";
        std::cout << "  CPU while waiting " << fixed(o.idleSeconds, 0) << " s at the title screen   "
                  << fixed(100 * median(idleTitle), 3) << " %   (goal below 1 %)\n";
        std::cout << "  CPU while waiting " << fixed(o.idleSeconds, 0) << " s at a Y/N question    "
                  << fixed(100 * median(idleQuestion), 3) << " %\n";
        std::cout << "  whole transfer, wall time             " << fixed(1000 * median(transferWall), 2) << " ms  (cp "
                  << fixed(1000 * median(cpWall), 2) << " ms)  ratio " << fixed(median(wallRatio), 2)
                  << "   (goal below 3)\n";
        std::cout << "  whole transfer, CPU time              " << fixed(1000 * median(transferCpu), 2) << " ms  (cp "
                  << fixed(1000 * median(cpCpu), 2) << " ms)  ratio " << fixed(median(cpuRatio), 2) << "\n";
        std::cout << "  peak resident memory, TELVORA.EXE     " << fixed(median(rssSelector) / mib, 2)
                  << " MiB   (goal below 4 MiB)\n";
        std::cout << "  peak resident memory, TELVXFR.CCT     " << fixed(median(rssTransfer) / mib, 2) << " MiB\n";
        std::cout << "  peak resident memory, whole transfer  " << fixed(median(rssWhole) / mib, 2) << " MiB  (cp "
                  << fixed(median(rssCp) / mib, 2) << " MiB)\n";
        if (calls) {
            std::cout << "  system calls of the whole transfer    " << calls->total << "  (";
            for (std::size_t i = 0; i < calls->top.size(); ++i) {
                std::cout << (i ? ", " : "") << calls->top[i].first << " " << calls->top[i].second;
            }
            std::cout << ")\n";
        } else {
            std::cout << "  system calls of the whole transfer    not counted (strace is not installed)\n";
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "telv_bench: " << e.what() << "\n";
        return 1;
    }
}
