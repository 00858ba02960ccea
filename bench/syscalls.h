// The system calls of a whole transfer, counted from a strace log.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "savedata.h"

namespace bench {

struct CallCount {
    long total = 0;
    std::map<std::string, long> byName;
    void add(const std::string& name);
    long of(const std::string& name) const;
    // The `n` most made calls with their counts, most first.
    std::string top(std::size_t n) const;
};

struct TransferCalls {
    CallCount selector;  // up to and with its exec of the transfer program
    CallCount transfer;
    long whole() const { return selector.total + transfer.total; }
};

// The calls of a whole transfer in `folder`; the log kept at `keep` when
// given. Nothing when strace is not installed.
std::optional<TransferCalls> syscallsOfTransfer(Savedata& folder, const std::filesystem::path& keep = {});

}  // namespace bench
