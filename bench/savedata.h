// The savedata folders the benchmark runs the programs in: the careers of
// a whole transfer, other files a game's folder gathers, and the programs
// as a player installs them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_script.h"

namespace bench {

// A finished Axis career with two pilots who may go, and a full logbook
// of which every fifth mission brought a medal, promotion or transfer; and
// a British career just started.
struct Careers {
    std::vector<std::uint8_t> oldBytes;
    std::vector<std::uint8_t> newBytes;
};
const Careers& careers();

// The whole transfer of these careers (05 into 07) from the selector's
// title, as the run's script has it: yes to every question (both wingmen
// go), the logbook's notable missions only.
const script::Script& transferScript();

// The transfer program that ends at once (stub_program.cpp), beside the
// benchmark.
extern std::filesystem::path stubProgram;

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
    Savedata(const std::filesystem::path& bin, Programs programs, int others = 0,
             const std::filesystem::path& under = std::filesystem::temp_directory_path());
    ~Savedata();
    Savedata(const Savedata&) = delete;
    Savedata& operator=(const Savedata&) = delete;
    const std::filesystem::path& path() const { return path_; }

    // The careers as made, and nothing the last run left (backups, kept
    // backups, anything else).
    void reset();

private:
    void writeCareers();
    bool madeHere(const std::string& name) const;

    static inline int next_ = 0;
    std::filesystem::path path_;
    int others_ = 0;
};

}  // namespace bench
