/*
 * Builds the two careers once per process and lays them out in scratch folders of their own, one
 * for each Savedata object. The constructor fills the folder, reset() rewrites the careers and
 * deletes what a run added, and the destructor removes the folder. Both careers() and
 * transferScript() keep their result in a function static, so the script and the files on disk
 * come from the same bytes.
 */
#include "savedata.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "career_builder.h"
#include "career_layout.h"

namespace fs = std::filesystem;

namespace bench {

// Must be set before a Savedata is made with Programs::Listing, whose constructor copies from this
// path.
fs::path stubProgram;

namespace {

builder::Pilot pilot(const std::string& name, std::uint8_t status, std::uint8_t rank, std::uint16_t missions,
                     std::uint16_t victories) {
    // Two values are derived: 74 missions and 21 victories give 888 and 1, while 17 and 2 give 204
    // and 0. The product has to fit 16 bits, so at most 5461 missions.
    return builder::pilot(name, status, rank, missions, victories, static_cast<std::uint16_t>(missions * 12),
                          victories > 3 ? 1 : 0);
}

// What else a game's savedata folder gathers: missions, recordings, pilots.
std::string otherFileName(int i) {
    static const char* const kinds[] = {"Mission", "Track", "Pilot"};
    static const char* const endings[] = {".msn", ".trk", ".plt"};
    char name[64];
    // The index picks the kind and the ending together: 4 gives Track00004.trk. madeHere()
    // rebuilds names through this function, so one index must keep giving one name.
    std::snprintf(name, sizeof name, "%s%05d%s", kinds[i % 3], i, endings[i % 3]);
    return name;
}

}  // namespace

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
            // Slots 0, 5, 10 and so on get 0x40 plus their own number (slot 5 gets 0x45); the
            // others get 0.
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

const script::Script& transferScript() {
    static const script::Script run = script::Script(script::Pair{"05", careers().oldBytes, "07", careers().newBytes},
                                                     script::From::Title)
                                          .with("logbook option", "S")
                                          .inLowerCase();
    return run;
}

Savedata::Savedata(const fs::path& bin, Programs programs, int others, const fs::path& under) {
    // The process id keeps benchmarks running side by side apart, the counter the folders within
    // one process. An earlier process with the same id may have left a folder, hence the removal
    // first.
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

Savedata::~Savedata() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void Savedata::reset() {
    writeCareers();
    // Names are gathered first and removed afterwards, as deleting entries during the iteration
    // could disturb it.
    std::vector<fs::path> extra;
    for (const auto& entry : fs::directory_iterator(path_)) {
        if (!madeHere(entry.path().filename().string())) extra.push_back(entry.path());
    }
    for (const fs::path& p : extra) fs::remove_all(p);
}

void Savedata::writeCareers() {
    // Both names must also stand in madeHere(), or reset() would delete the careers it has just
    // written.
    builder::writeFile(path_ / "Career05.sve", careers().oldBytes);
    builder::writeFile(path_ / "Career07.sve", careers().newBytes);
}

// One of the files the folder was made with. Told by its name rather
// than kept in a list: a child of the benchmark carries the benchmark's
// memory into its peak resident size until it execs.
bool Savedata::madeHere(const std::string& name) const {
    for (const char* n : {"Career05.sve", "Career07.sve", "TELVORA.EXE", "TELVXFR.CCT"}) {
        if (name == n) return true;
    }
    const std::size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos) return false;
    // The number only proposes an index; the whole name must then match. Career05.sve.1 yields 5,
    // but index 5 is Pilot00005.plt, so it counts as extra.
    const int i = std::atoi(name.c_str() + digits);
    return i < others_ && name == otherFileName(i);
}

}  // namespace bench
