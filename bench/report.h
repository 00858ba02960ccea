// The report: the progress line while the rounds run, and the table of
// medians, one column a build, with the machine they ran on.
#pragma once

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "measure.h"

namespace bench {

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

extern Progress progress;

std::string fixed(double v, int digits);

// The table of every figure's median; `heads` names the builds, `inMemory`
// whether the folder in memory was measured.
void printReport(std::ostream& out, const Options& o, const std::vector<std::string>& heads,
                 const std::vector<Figures>& figures, bool inMemory);

}  // namespace bench
