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
//                  a folder of careers only; and what the other files add
//                  to the whole transfer beside its floor, twice what they
//                  add to the listing alone (each program lists the folder
//                  once)
//   memory         the peak resident set of each program (wait4's ru_maxrss)
//   system calls   of the whole transfer, per program (strace -f), for what
//                  each program asks of the system; no goal of their own
//
// Usage: telv_bench --bin <folder of the two programs> [--bin <another>]
//                   [--runs N] [--idle S] [--sizes 0,300,3000,30000]
//                   [--trace <file>]  (keeps the strace log of the whole transfer)
//                   [--memory-folder <folder on tmpfs>]  (default /dev/shm)
// With a second --bin, both builds are measured in every round and shown
// side by side (before and after a change, say).
//
// By job: the savedata folders (savedata.*), running a program under a
// pseudo-terminal or plainly (runs.*), the measuring and one round of it
// (measure.*), the system calls counted (syscalls.*), the report (report.*).

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "measure.h"
#include "report.h"
#include "runs.h"
#include "savedata.h"

namespace fs = std::filesystem;
using namespace bench;

namespace {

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
            fail(
                "usage: telv_bench --bin <folder of the programs> [--bin <another>] [--runs N] [--idle seconds] "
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
            if (::access((beside / "telv_bench_exec").c_str(), X_OK) == 0)
                execHelper = (beside / "telv_bench_exec").string();
            stubProgram = beside / "telv_bench_stub";
        }
        if (execHelper.empty()) std::cerr << "telv_bench_exec not found: peak memory includes the benchmark's own\n";
        if (stubProgram.empty() || ::access(stubProgram.c_str(), X_OK) != 0)
            fail("telv_bench_stub is not beside the benchmark");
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
                measureRound(o, folders[b], figures[b], *cp, label);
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
        printReport(std::cout, o, heads, figures, !folders.empty() && folders[0].inMemory != nullptr);
        return 0;
    } catch (const std::exception& e) {
        progress.clear();
        std::cerr << "telv_bench: " << e.what() << "\n";
        return 1;
    }
}
