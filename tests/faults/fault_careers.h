// The career pair every fault test takes through a transfer, the questions
// of its whole run as the run's script asks them (run_script.h), and the new
// career as it must stand after each whole write step. The expected states are worked out here from the
// layout, independently of the transfer program's code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "career_builder.h"
#include "run_script.h"

namespace faults {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kOldFile = "Career01.sve";
inline constexpr const char* kNewFile = "Career02.sve";
inline constexpr const char* kBackupFile = "Backup02.sve";
inline constexpr const char* kRecordFile = "Backup02.lst";

// An Axis career (slot 01): the player, two pilots that may go (records 1
// and 3), one that may not (record 2), a logbook of five missions.
builder::Career oldCareer();
// A British career just started (slot 02), so the change of side is asked.
builder::Career newCareer();

// The new career after each whole step of the run, in order: as it was,
// after the signature, after the first and the second wingman, after the
// whole logbook (option W).
enum State { kUntouched = 0, kSigned = 1, kFirstWingman = 2, kSecondWingman = 3, kLogbook = 4 };

struct Careers {
    Bytes oldBytes;
    Bytes newBytes;
    std::vector<Bytes> states;  // indexed by State
};
const Careers& careers();

// Writes both careers into `folder`.
void writeCareers(const std::filesystem::path& folder);

// The whole run of these careers, from the transfer program's first
// question: every question answered Y, both wingmen taken, the whole
// logbook (option W).
const script::Script& runScript();

// One question of the whole run: the output that shows it is asked, the
// keys that answer it, and the state of the new career while it waits: as
// it was, at every question (the run changes it only once, after the last).
struct Question {
    std::string name;
    std::string marker;  // text of the question (escape sequences taken out)
    int markerCount;     // the marker's occurrences once this question is shown
    std::string keys;    // the answer
    State whileWaiting;  // the new career while this question waits
};
// Every question of the whole run, in order, as runScript() asks them;
// answered with these keys the run ends with the farewell and the new
// career in state kLogbook.
const std::vector<Question>& wholeRun();
// The position of the question `name` in wholeRun().
std::size_t question(std::string_view name);
// All the keys of a whole run, typed ahead.
std::string wholeRunKeys();
// The text the farewell shows.
inline constexpr const char* kFarewellMarker = "check your six";

// The new career after the first `keys` bytes of wholeRunKeys() have been
// answered (a step's answer key included means the step was written).
State stateAfterKeys(std::size_t keys);

// Files of a folder: name -> bytes (folders show as "<dir>"), the slots'
// lock files left out (isSlotLockFile).
std::map<std::string, Bytes> folderContents(const std::filesystem::path& folder);
std::vector<std::string> folderNames(const std::filesystem::path& folder);

// The first differing offset of two byte strings and what stands there,
// for failure messages; empty when they are equal.
std::string firstDifference(const Bytes& expected, const Bytes& actual);

// Makes a folder and everything in it reachable for an unprivileged user.
void openUpForEveryone(const std::filesystem::path& folder);

}  // namespace faults
