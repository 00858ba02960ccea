/*
 * Prints the medians of the figures as a text table with one column for each build, under a
 * description of the machine and above the most telling system calls. printReport fills a Table
 * row by row, and its `cells` helper applies one formatting function to the Figures of each build
 * in turn. The table is written only once all rows are in, because the column widths depend on
 * them. Times arrive in seconds and memory in KiB, and are scaled here for reading.
 */
#include "report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace bench {

// The one progress line that main and the measuring share. It is cleared before the report or an
// error message is printed.
Progress progress;

// Rounds to the given number of decimals: 1.256 with 2 gives "1.26". Text beyond 63 characters
// would be cut off by snprintf, not written past the buffer.
std::string fixed(double v, int digits) {
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", digits, v);
    return s;
}

namespace {

// A file that cannot be read gives an empty string, which cpuQuota uses to tell which control
// group files exist.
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
            // 12 is the length of "PRETTY_NAME=". The quotes are removed only as a pair, and the
            // size test keeps a lone quote from counting as both ends.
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
    // Version 2 of cgroups keeps quota and period on one line: "150000 100000" is 1.50 cores, and
    // "max 100000" is no quota.
    const std::string v2 = firstLineOf("/sys/fs/cgroup/cpu.max");
    if (!v2.empty()) {
        std::istringstream in(v2);
        std::string quota;
        double period = 0;
        in >> quota >> period;
        // "max" must be ruled out before std::stod, which throws on text that is not a number.
        if (quota != "max" && period > 0) return fixed(std::stod(quota) / period, 2) + " cores (cgroup quota)";
        return "no cgroup quota";
    }
    // Version 1 keeps the two values in separate files and writes -1 for no quota.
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
            // The first processor's model stands for all of them; the 2 steps over the colon and
            // the space after it. Where no line begins with "model name", the text stays empty.
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    // 14 characters hold the three load averages while each is below ten, as in "0.52 0.48 0.40".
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

// Keeps the rows until print, which needs them all to set the widths. The heads fix the number of
// columns: missing cells are printed blank, and surplus ones are dropped.
class Table {
public:
    explicit Table(std::vector<std::string> heads) : heads_(std::move(heads)) {}
    void row(std::string label, std::vector<std::string> cells, std::string goal = {}) {
        rows_.push_back({std::move(label), std::move(cells), std::move(goal)});
    }
    // A row with neither label nor cells is the mark for a blank line, so a real row must have one
    // or the other.
    void gap() { rows_.push_back({}); }
    void print(std::ostream& out) const {
        std::size_t labelWidth = 0;
        std::vector<std::size_t> width(heads_.size(), 0);
        for (std::size_t i = 0; i < heads_.size(); ++i) width[i] = heads_[i].size();
        for (const Row& r : rows_) {
            labelWidth = std::max(labelWidth, r.label.size());
            // The goals are not measured, since they come last on the line and nothing has to line
            // up after them.
            for (std::size_t i = 0; i < r.cells.size() && i < width.size(); ++i) {
                width[i] = std::max(width[i], r.cells[i].size());
            }
        }
        auto line = [&](const std::string& label, const std::vector<std::string>& cells, const std::string& goal) {
            // The sizes are unsigned, so this subtraction relies on labelWidth being the maximum
            // over the same rows. Widths count bytes, so labels and cells line up only as long as
            // each character is one byte.
            std::string s = "  " + label + std::string(labelWidth - label.size(), ' ');
            for (std::size_t i = 0; i < width.size(); ++i) {
                const std::string c = i < cells.size() ? cells[i] : "";
                // Cells are set to the right: "1.25 x" in a column 8 wide gets two spaces of
                // padding after the two that part the columns.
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

// A comma goes in wherever the digits still to come are a multiple of three: 30000 has three left
// after "30" and becomes "30,000". A minus sign would be counted as a digit, so n must not be
// negative.
std::string withThousands(int n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return s;
}

using Cells = std::function<std::vector<std::string>(const std::function<std::string(const Figures&)>&)>;

// The folder's cost beside its floor: what the other files add to a whole
// transfer, and twice what they add to the listing alone (each program
// lists the folder once), which no transfer can go below.
void folderCost(Table& t, const Options& o, const Cells& cells) {
    // Scale 1000 turns seconds into milliseconds, and 1 leaves a ratio as it is. The unit is
    // written once, after the second number: "10.00, 12.50 ms".
    auto pair = [](double cpu, double wall, const char* unit, double scale, int digits) {
        return fixed(scale * cpu, digits) + ", " + fixed(scale * wall, digits) + unit;
    };
    t.row("what other files add to a whole transfer, beside its floor (two listings)",
          cells([](const Figures&) { return std::string(); }));
    for (const int size : o.sizes) {
        if (size == 0) continue;
        t.row("  " + withThousands(size) + ": added CPU, wall", cells([&](const Figures& f) {
                  return pair(f.med(sizeKey("whole cpu added", size)), f.med(sizeKey("whole wall added", size)), " ms",
                              1000, 2);
              }));
        t.row("    floor: CPU, wall", cells([&](const Figures& f) {
                  return pair(f.med(sizeKey("floor cpu", size)), f.med(sizeKey("floor wall", size)), " ms", 1000, 2);
              }));
        // If no round had a floor above the noise, the series is missing and 0.00 x appears, which
        // then means not measured.
        t.row("    ratio to the floor: CPU, wall", cells([&](const Figures& f) {
                  return pair(f.med(sizeKey("cpu to floor", size)), f.med(sizeKey("wall to floor", size)), " x", 1, 2);
              }));
    }
}

}  // namespace

// heads, figures and o.bins run in parallel: the same index must mean the same build in all three,
// as the last loop relies on.
void printReport(std::ostream& out, const Options& o, const std::vector<std::string>& heads,
                 const std::vector<Figures>& figures, bool inMemory) {
    // Calls `cell` once for each build, in column order, so a row always has as many cells as
    // there are figures.
    const Cells cells = [&](const std::function<std::string(const Figures&)>& cell) {
        std::vector<std::string> v;
        for (const Figures& f : figures) v.push_back(cell(f));
        return v;
    };
    // These expect the units of the series: 0.0123 s becomes 12.30 ms, a share of 0.001 becomes
    // 0.100 %, and 3584 KiB becomes 3.50 MiB.
    auto ms = [](double s) { return fixed(1000 * s, 2) + " ms"; };
    auto ratio = [](double r) { return fixed(r, 2) + " x"; };
    auto pct = [](double s) { return fixed(100 * s, 3) + " %"; };
    auto mib = [](double kib) { return fixed(kib / 1024, 2) + " MiB"; };

    out << "TELVORA/TELVXFR benchmark: medians of " << o.runs << " rounds\n  " << machine() << "\n\n";
    Table t(heads);
    // A whole number of seconds is shown without decimals, any other with one: 3 gives "3" and 2.5
    // gives "2.5".
    const std::string idle = fixed(o.idleSeconds, o.idleSeconds == static_cast<int>(o.idleSeconds) ? 0 : 1);
    // The goal is only text in the last column; no figure is compared with it here.
    t.row("CPU while waiting " + idle + " s at the title screen",
          cells([&](const Figures& f) { return pct(f.med("idle title")); }), "below 1 %");
    t.row("CPU while waiting " + idle + " s at a Y/N question",
          cells([&](const Figures& f) { return pct(f.med("idle question")); }), "below 1 %");
    t.gap();
    t.row("whole transfer, wall time", cells([&](const Figures& f) { return ms(f.med("whole wall")); }));
    t.row("  cp of the career", cells([&](const Figures& f) { return ms(f.med("cp wall")); }));
    t.row("  cp of the career, then a flush of the copy",
          cells([&](const Figures& f) { return ms(f.med("cp+flush wall")); }));
    // The printed ratio need not be the quotient of the times above it. Transfers of 6, 9 and 10
    // ms beside copies of 3, 6 and 4 ms have ratios 2, 1.5 and 2.5, so 2.00 x is shown, though the
    // medians 9 and 4 would give 2.25.
    t.row("  ratio to cp", cells([&](const Figures& f) { return ratio(f.med("wall/cp")); }));
    t.row("  ratio to cp and a flush", cells([&](const Figures& f) { return ratio(f.med("wall/cp+flush")); }),
          "at most 1.5 x");
    // Without such a folder these series were never filled and would print as zeros, so the rows
    // are left out.
    if (inMemory) {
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
    // Each word is the beginning of the keys measureRound used, so one loop prints both groups:
    // "whole" leads to "whole cpu@300", "list" to "list cpu@300".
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
            // Size 0 is what the ratios are taken against, so it has none of its own.
            if (size == 0) continue;
            t.row("    ratio to 0 other files: CPU, wall", cells([&](const Figures& f) {
                      return ratio(f.med(sizeKey((k + " cpu ratio").c_str(), size))) + ", " +
                             ratio(f.med(sizeKey((k + " wall ratio").c_str(), size)));
                  }));
        }
    }
    t.gap();
    folderCost(t, o, cells);
    t.gap();
    // This peak comes from the listing run, and the next row's from the transfer program started
    // by itself.
    t.row("peak resident memory, TELVORA.EXE", cells([&](const Figures& f) { return mib(f.med("rss selector")); }),
          "below 4 MiB");
    t.row("peak resident memory, TELVXFR.CCT", cells([&](const Figures& f) { return mib(f.med("rss transfer")); }),
          "below 4 MiB");
    t.row("peak resident memory, whole transfer", cells([&](const Figures& f) { return mib(f.med("rss whole")); }));
    t.row("  cp", cells([&](const Figures& f) { return mib(f.med("rss cp")); }));
    t.gap();
    // An empty optional is shown in words, so that a missing count is not read as 0 calls.
    auto count = [](const std::optional<TransferCalls>& c, const std::function<long(const TransferCalls&)>& of) {
        return c ? std::to_string(of(*c)) : std::string("not counted");
    };
    t.row("system calls, whole transfer (strace -f)",
          cells([&](const Figures& f) { return count(f.calls, [](const TransferCalls& c) { return c.whole(); }); }));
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
                  // The number can be missing in two ways: no entry for this size, or an entry
                  // whose count is empty.
                  if (it == f.callsBySize.end() || !it->second) return std::string("not counted");
                  // The total of both programs comes first, then in brackets the part of it that
                  // reads folders.
                  return std::to_string(it->second->whole()) + " (" +
                         std::to_string(it->second->selector.of("getdents64") + it->second->transfer.of("getdents64")) +
                         ")";
              }));
    }
    // Everything before this only collected rows; the table is written here, ahead of the lists of
    // calls.
    t.print(out);
    for (std::size_t b = 0; b < o.bins.size(); ++b) {
        const auto& c = figures[b].calls;
        // A build without a count gets no list, and the others still get theirs.
        if (!c) continue;
        out << "\n  system calls of " << heads[b] << ":\n    TELVORA.EXE  " << c->selector.top(8)
            << "\n    TELVXFR.CCT  " << c->transfer.top(8) << "\n";
    }
}

}  // namespace bench
