// The measuring: the runs each figure comes from, checked to have gone
// right, and one round of them for one build.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runs.h"
#include "savedata.h"
#include "syscalls.h"

namespace bench {

struct Options {
    std::vector<std::filesystem::path> bins;
    int runs = 5;
    double idleSeconds = 3;
    std::vector<int> sizes{0, 300, 3000, 30000};
    std::filesystem::path trace;                // where to keep the strace log of the whole transfer
    std::filesystem::path memory = "/dev/shm";  // a folder in memory, for the wall time without flushes
};

// True when `folder` lies on a file system kept in memory, where a flush
// returns at once.
bool inMemoryFolder(const std::filesystem::path& folder);

// A whole transfer in `folder` (started under `prefix`, strace say),
// checked to have left the careers as it must.
Ended wholeTransfer(Savedata& folder, const std::vector<std::string>& prefix = {});

double median(std::vector<double> v);

// What one build measured, round by round.
struct Figures {
    std::map<std::string, std::vector<double>> series;
    void add(const std::string& key, double v) { series[key].push_back(v); }
    double med(const std::string& key) const;
    std::optional<TransferCalls> calls;
    std::map<int, std::optional<TransferCalls>> callsBySize;
};

std::string sizeKey(const char* what, int size);

// The folders of one build, made once: the savedata folders of each size
// take time to fill.
struct Folders {
    std::unique_ptr<Savedata> plain;  // for cp, the idle and memory figures
    // A folder where a flush costs nothing (in memory: tmpfs), where there
    // is one: the wall time without the flushes' wait for the disk.
    std::unique_ptr<Savedata> inMemory;
    std::map<int, std::unique_ptr<Savedata>> transfer;  // by the number of other files
    std::map<int, std::unique_ptr<Savedata>> listing;
};

// One round of every measurement for one build, added to its figures;
// `label` names the round in the progress line.
void measureRound(const Options& o, Folders& f, Figures& fig, const std::string& cp, const std::string& label);

}  // namespace bench
