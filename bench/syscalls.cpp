#include "syscalls.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

#include "measure.h"
#include "runs.h"

namespace fs = std::filesystem;

namespace bench {

void CallCount::add(const std::string& name) {
    ++total;
    ++byName[name];
}

long CallCount::of(const std::string& name) const {
    const auto it = byName.find(name);
    return it == byName.end() ? 0 : it->second;
}

std::string CallCount::top(std::size_t n) const {
    std::vector<std::pair<std::string, long>> v(byName.begin(), byName.end());
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string out;
    for (std::size_t i = 0; i < v.size() && i < n; ++i) {
        out += (i ? ", " : "") + v[i].first + " " + std::to_string(v[i].second);
    }
    return out;
}

// The system calls of a whole transfer, from a full strace log: the
// transfer program takes the selector's place in the same process, so its
// calls are those after the selector's exec of it.
std::optional<TransferCalls> syscallsOfTransfer(Savedata& folder, const fs::path& keep) {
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
        if (name == "execve" && line.find("TELVXFR.CCT") != std::string::npos &&
            line.find(") = 0") != std::string::npos) {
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

}  // namespace bench
