// A whole transfer in process over a random pair of careers and a random
// key script, on the in-memory screen, in a folder of its own.
//
// The input:
//   byte 0        flags (below)
//   bytes 1, 2    the length of the key script (little-endian)
//   3 bytes       the length the old career is cut to, with kCutOld
//   3 bytes       the length the new career is cut to, with kCutNew
//   the key script
//   the rest      the careers: with kRawOld / kRawNew the file itself (its
//                 first byte made 26); otherwise patches over a full-size
//                 career made by the builder, each
//                   [where] [offset low] [offset high] [length] [bytes...]
//                 where `where` names a field of the layout (bit 7: of the
//                 new career) and the offset counts from the field's start.
//
// The key script is typed as keys: each byte an ordinary key, 0xE0 plus a
// code an extended key, 0xE1 a stop and continue with the screen cleared; with kThroughDecoder the script is instead the
// bytes a terminal sends, decoded by the key decoder. Without kTypedSlots
// the two career numbers are typed first (05 or XX, then 07 or XX).
//
// Invariants, whatever the bytes and the keys:
// - the run ends: with its outcome, or with InputEnded once the keys are
//   used up; a platform failure only where a typed career number names no
//   file that can be made, and then before anything is written;
// - the old career is unchanged; the new career keeps its size and differs
//   from what it was only in the header block, the logbook block and the
//   pilot roster, at the offsets of its own layout; without three Y keys
//   (accurate, enlist, sign) it is unchanged;
// - the backup holds the new career as it was; no other file appears.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include "career_builder.h"
#include "career_layout.h"
#include "console.h"
#include "fuzz_target.h"
#include "key_decoder.h"
#include "memory_terminal.h"
#include "career_slot.h"
#include "platform_error.h"
#include "run_script.h"
#include "script_player.h"
#include "transfer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kOldAddon = 1 << 0;
constexpr std::uint8_t kNewAddon = 1 << 1;
constexpr std::uint8_t kRawOld = 1 << 2;
constexpr std::uint8_t kRawNew = 1 << 3;
constexpr std::uint8_t kCutOld = 1 << 4;
constexpr std::uint8_t kCutNew = 1 << 5;
constexpr std::uint8_t kTypedSlots = 1 << 6;
constexpr std::uint8_t kThroughDecoder = 1 << 7;

constexpr unsigned char kExtendedPrefix = 0xE0;
constexpr unsigned char kStopAndContinue = 0xE1;

// The fields a patch can aim at, in a numbered career; the add-on shift is
// added where the field has it. Index 0 is the whole file, in steps of 3.
const layout::Field kPatchFields[] = {
    {0, 0, false},
    {0, 29, false},  // the signature up to the end of the header block
    layout::side,
    {layout::start_year.offset, 8, true},  // the four date codes
    layout::unit_line2,
    layout::unit_line1,
    layout::logbook_lead,
    layout::logbook_count,
    layout::logbook_block,
    {layout::kFirstRosterRecord - layout::kStatusBeforeRecord, layout::pilot_roster.width + 4, true},
    layout::rosterField(0, 0, layout::kRosterRecordSize),
};
constexpr std::size_t kPatchFieldCount = sizeof kPatchFields / sizeof kPatchFields[0];

// The ranges the transfer may write, in a numbered career.
const layout::Field kWritable[] = {layout::header_block, layout::logbook_block, layout::pilot_roster};

builder::Pilot pilot(const std::string& name, std::uint8_t status, std::uint8_t rank, std::uint16_t missions,
                     std::uint16_t victories) {
    return builder::pilot(name, status, rank, missions, victories, static_cast<std::uint16_t>(missions * 7),
                          victories > 3 ? 1 : 0);
}

// An Axis career with three pilots that may go and one that may not, and
// a logbook of twenty missions, some of them notable.
Bytes oldCareer(bool addon) {
    builder::Career c;
    c.addon = addon;
    c.seed = 5;
    c.side = 0;
    c.roster.push_back(pilot("Hans Brandt", 0xC8, 2, 31, 4));
    c.roster.push_back(pilot("Kurt Meyer", 0x48, 1, 12, 3));
    c.roster.push_back(pilot("Fritz Lang", 0x08, 3, 40, 9));
    c.roster.push_back(pilot("Otto Weber", 0xC8, 0, 7, 1));
    c.roster.push_back(pilot("J", 0x48, 0, 1, 0));
    c.roster.push_back(pilot("Paul Klein", 0x48, 4, 140, 12));
    c.roster = builder::squadron(std::move(c.roster));
    c.logbook_count = 20;
    for (std::uint8_t s = 0; s < layout::kLogbookSlots; ++s) {
        c.logbook.push_back(builder::entry(s % 4 == 1 ? static_cast<std::uint8_t>(0x40 + s) : 0, s));
    }
    return builder::build(c);
}

// A British career just started.
Bytes newCareer(bool addon) {
    builder::Career c;
    c.addon = addon;
    c.seed = 9;
    c.side = 1;
    c.unit_line1 = "No. 41 Sqn";
    c.unit_line2 = "RAF Biggin Hill";
    c.logbook_count = 3;
    return builder::build(c);
}

const Bytes& baseCareer(bool old, bool addon) {
    static const Bytes careers[2][2] = {{newCareer(false), newCareer(true)}, {oldCareer(false), oldCareer(true)}};
    return careers[old ? 1 : 0][addon ? 1 : 0];
}

// The folder the runs work in, made once per process and the current
// folder from then on (the programs work on the current folder).
const fs::path& workFolder() {
    // Never destroyed: the handler that removes it at exit runs after the
    // statics are gone (it is registered before this one is made).
    static const fs::path& folder = *new fs::path([] {
        const fs::path f = fs::temp_directory_path() / ("telv-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(f);
        fs::current_path(f);
        std::atexit([] {
            std::error_code ec;
            fs::current_path(fs::temp_directory_path(), ec);
            fs::remove_all(workFolder(), ec);
        });
        return f;
    }());
    return folder;
}

void emptyWorkFolder() {
    for (const auto& entry : fs::directory_iterator(workFolder())) fs::remove_all(entry.path());
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads the input from the front.
struct Reader {
    const std::uint8_t* at;
    std::size_t left;

    std::uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *at++;
    }
    std::size_t number(int bytes) {
        std::size_t n = 0;
        for (int i = 0; i < bytes; ++i) n |= static_cast<std::size_t>(byte()) << (8 * i);
        return n;
    }
    Bytes take(std::size_t n) {
        n = std::min(n, left);
        Bytes b(at, at + n);
        at += n;
        left -= n;
        return b;
    }
};

void applyPatches(Reader& in, Bytes& oldBytes, Bytes& newBytes, bool patchOld, bool patchNew, layout::Offset oldShift,
                  layout::Offset newShift) {
    while (in.left >= 4) {
        const std::uint8_t where = in.byte();
        const bool toNew = (where & 0x80) != 0;
        const layout::Field& field = kPatchFields[(where & 0x7F) % kPatchFieldCount];
        const std::size_t offset = in.number(2);
        const Bytes data = in.take(in.byte());
        if (toNew ? !patchNew : !patchOld) continue;
        Bytes& target = toNew ? newBytes : oldBytes;
        const layout::Offset shift = toNew ? newShift : oldShift;
        std::size_t first = 0;
        if (field.width == 0) {
            first = offset * 3;
        } else {
            first = layout::at(field, shift, static_cast<layout::Offset>(offset % field.width));
        }
        for (std::size_t i = 0; i < data.size() && first + i < target.size(); ++i) target[first + i] = data[i];
    }
}

std::vector<Key> keysOf(const Bytes& script, bool throughDecoder) {
    std::vector<Key> keys;
    if (throughDecoder) {
        KeyDecoder decoder;
        const auto now = KeyDecoder::Clock::time_point{} + std::chrono::hours(1);
        for (const std::uint8_t b : script) decoder.feed(b, now);
        decoder.finish();
        while (const std::optional<Key> k = decoder.next()) keys.push_back(*k);
        return keys;
    }
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == kExtendedPrefix && i + 1 < script.size()) {
            keys.push_back(Key::extended(script[++i]));
        } else if (script[i] == kStopAndContinue) {
            keys.push_back(Key::continued());
        } else {
            keys.push_back(Key::character(script[i]));
        }
    }
    return keys;
}

// The first offset at which `after` differs from `before` outside the
// ranges the transfer may write for a career of this shift; -1 for none.
// (Compared a stretch at a time: the runs are many, the files large.)
long strayWrite(const Bytes& before, const Bytes& after, layout::Offset shift) {
    const std::size_t size = std::min(before.size(), after.size());
    std::size_t from = 0;
    auto compareUpTo = [&](std::size_t to) -> long {
        to = std::min(to, size);
        if (from < to && std::memcmp(before.data() + from, after.data() + from, to - from) != 0) {
            for (std::size_t i = from; i < to; ++i) {
                if (before[i] != after[i]) return static_cast<long>(i);
            }
        }
        return -1;
    };
    for (const layout::Field& f : kWritable) {
        const std::size_t first = layout::at(f, shift);
        if (const long stray = compareUpTo(first); stray >= 0) return stray;
        from = std::max(from, first + f.width);
    }
    return compareUpTo(size);
}

// A whole file, read in one go.
Bytes readBytes(const fs::path& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, "cannot read " + path.string());
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return bytes;
}

enum class Ending { Outcome, InputEnded, PlatformError };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    workFolder();
    emptyWorkFolder();

    Reader in{data, size};
    const std::uint8_t flags = in.byte();
    const std::size_t scriptLength = in.number(2);
    const std::size_t oldCut = (flags & kCutOld) ? in.number(3) : 0;
    const std::size_t newCut = (flags & kCutNew) ? in.number(3) : 0;
    const Bytes script = in.take(scriptLength);

    const bool oldAddon = (flags & kOldAddon) != 0;
    // Two different files, as a player picks them.
    const bool newAddon = (flags & kNewAddon) != 0 && !oldAddon;
    const std::string oldSlot = oldAddon ? "XX" : "05";
    const std::string newSlot = newAddon ? "XX" : "07";
    const layout::Offset oldShift = oldAddon ? layout::kAddonShift : 0;
    const layout::Offset newShift = newAddon ? layout::kAddonShift : 0;

    Bytes oldBytes = baseCareer(true, oldAddon);
    Bytes newBytes = baseCareer(false, newAddon);
    if ((flags & kRawOld) && (flags & kRawNew)) {
        const std::size_t half = in.left / 2;
        oldBytes = in.take(half);
        newBytes = in.take(in.left);
    } else if (flags & kRawOld) {
        oldBytes = in.take(in.left);
    } else if (flags & kRawNew) {
        newBytes = in.take(in.left);
    }
    applyPatches(in, oldBytes, newBytes, !(flags & kRawOld), !(flags & kRawNew), oldShift, newShift);
    for (Bytes* b : {&oldBytes, &newBytes}) {
        if (b->empty()) b->push_back(0);
        (*b)[0] = layout::kSignatureValue;
    }
    if ((flags & kCutOld) && oldCut < oldBytes.size()) oldBytes.resize(oldCut);
    if ((flags & kCutNew) && newCut < newBytes.size()) newBytes.resize(newCut);

    const std::string oldFile = "Career" + oldSlot + ".sve";
    const std::string newFile = "Career" + newSlot + ".sve";
    builder::writeFile(oldFile, oldBytes);
    builder::writeFile(newFile, newBytes);

    std::vector<Key> keys;
    const bool typedSlots = (flags & kTypedSlots) != 0;
    if (!typedSlots) {
        for (const char c : oldSlot + "\r" + newSlot + "\r")
            keys.push_back(Key::character(static_cast<unsigned char>(c)));
    }
    const std::vector<Key> scripted = keysOf(script, (flags & kThroughDecoder) != 0);
    keys.insert(keys.end(), scripted.begin(), scripted.end());

    MemoryTerminal terminal;
    for (const Key& k : keys) {
        if (k.kind == Key::Kind::Extended) {
            terminal.typeExtended(k.code);
        } else if (k.kind == Key::Kind::Continued) {
            terminal.continueAfterStop(true);
        } else {
            terminal.type(std::string(1, static_cast<char>(k.code)));
        }
    }
    Console console(terminal);
    Ending ending = Ending::Outcome;
    std::string failure;
    try {
        const Outcome outcome = runTransfer(console);
        FUZZ_CHECK(outcome == Outcome::end(0) || outcome == Outcome::startSelector(),
                   "a transfer ends, or goes back to the selector");
    } catch (const InputEnded&) {
        ending = Ending::InputEnded;
        FUZZ_CHECK(!terminal.inputLeft(), "the input ended with keys left");
    } catch (const PlatformError& e) {
        ending = Ending::PlatformError;
        failure = e.what();
    }

    // For a look at what an input does: TELV_FUZZ_SHOW=1 fuzz_whole_run_seeds <file>.
    if (std::getenv("TELV_FUZZ_SHOW") != nullptr) {
        const char* how[] = {"an outcome", "the end of the keys", "a platform failure"};
        std::fprintf(stderr, "ended with %s %s\n%s\n", how[static_cast<int>(ending)], failure.c_str(),
                     terminal.dump().c_str());
    }

    const long yes = std::count_if(keys.begin(), keys.end(), [](const Key& k) {
        return k.kind == Key::Kind::Char && (k.code == 'Y' || k.code == 'y');
    });

    // Every file in the folder: the two careers and backups only, with the
    // record of the backups and the slots' lock files, empty.
    const Bytes oldAfter = readBytes(oldFile);
    const Bytes newAfter = readBytes(newFile);
    for (const auto& entry : fs::directory_iterator(workFolder())) {
        const std::string name = entry.path().filename().string();
        if (name == oldFile || name == newFile) continue;
        if (name.size() == 12 && name.rfind("Career", 0) == 0 && name.substr(8) == ".lck") {
            FUZZ_CHECK(entry.is_regular_file() && fs::file_size(entry.path()) == 0,
                       "a lock file " + name + " not empty");
            continue;
        }
        if (name.size() == 12 && name.rfind("Backup", 0) == 0 && name.substr(8) == ".lst") continue;
        FUZZ_CHECK(name.size() > 6 && sameIgnoringCase(name.substr(0, 6), "Backup") && entry.is_regular_file(),
                   "an unexpected file " + name);
        const Bytes backup = readBytes(entry.path());
        FUZZ_CHECK(backup == oldBytes || backup == newBytes, "the backup " + name + " is no career as it was");
    }

    if (!typedSlots) {
        FUZZ_CHECK(ending != Ending::PlatformError, "a platform failure with plain careers: " + failure);
        FUZZ_CHECK(oldAfter == oldBytes, "the old career changed");
        FUZZ_CHECK(newAfter.size() == newBytes.size(), "the new career changed its size");
        const long stray = strayWrite(newBytes, newAfter, newShift);
        FUZZ_CHECK(stray < 0, "the new career was written at offset " + std::to_string(stray));
        if (yes < 3) FUZZ_CHECK(newAfter == newBytes, "the new career changed before the signature");
        // A run that changed the career kept it as it was; one that did not
        // made no backup.
        if (newAfter != newBytes) {
            FUZZ_CHECK(readBytes("Backup" + newSlot + ".sve") == newBytes, "the backup is not the new career");
        } else {
            FUZZ_CHECK(!fs::exists(workFolder() / ("Backup" + newSlot + ".sve")),
                       "a backup of a run that changed nothing");
        }
        return 0;
    }

    // With the career numbers typed from the script, either career may be
    // the one written (or both, when both numbers name one file): each may
    // differ only where a transfer into it may write.
    for (const auto& [before, after, shift] :
         {std::tuple<const Bytes&, const Bytes&, layout::Offset>{oldBytes, oldAfter, oldShift},
          std::tuple<const Bytes&, const Bytes&, layout::Offset>{newBytes, newAfter, newShift}}) {
        FUZZ_CHECK(after.size() == before.size(), "a career changed its size");
        const long stray = strayWrite(before, after, shift);
        FUZZ_CHECK(stray < 0, "a career was written at offset " + std::to_string(stray));
        if (ending == Ending::PlatformError) FUZZ_CHECK(after == before, "written, then failed: " + failure);
        if (yes < 3) FUZZ_CHECK(after == before, "a career changed before the signature");
    }
    return 0;
}

namespace {

// An input from its parts.
std::string seed(std::uint8_t flags, const std::string& script, const std::string& careers = {}, std::size_t oldCut = 0,
                 std::size_t newCut = 0) {
    std::string s(1, static_cast<char>(flags));
    s += static_cast<char>(script.size() & 0xFF);
    s += static_cast<char>(script.size() >> 8);
    for (const std::size_t cut : {oldCut, newCut}) {
        if (cut == 0) continue;
        for (int i = 0; i < 3; ++i) s += static_cast<char>((cut >> (8 * i)) & 0xFF);
    }
    return s + script + careers;
}

std::string patch(std::uint8_t where, std::uint16_t offset, const std::string& bytes) {
    std::string p(1, static_cast<char>(where));
    p += static_cast<char>(offset & 0xFF);
    p += static_cast<char>(offset >> 8);
    p += static_cast<char>(bytes.size());
    return p + bytes;
}

// The careers of a seed with plain careers (no kRaw..., no kCut...), as
// the target makes them from its flags and patches, and their run as the
// run's script has it: every question answered yes but Kurt Meyer's, the
// whole logbook.
script::Script runOf(std::uint8_t flags, const std::string& patches = {}) {
    const bool oldAddon = (flags & kOldAddon) != 0;
    const bool newAddon = (flags & kNewAddon) != 0 && !oldAddon;
    script::Pair careers{oldAddon ? "XX" : "05", baseCareer(true, oldAddon), newAddon ? "XX" : "07",
                         baseCareer(false, newAddon)};
    Reader in{reinterpret_cast<const std::uint8_t*>(patches.data()), patches.size()};
    applyPatches(in, careers.oldCareer, careers.newCareer, true, true, oldAddon ? layout::kAddonShift : 0,
                 newAddon ? layout::kAddonShift : 0);
    const script::Script run(std::move(careers));
    return run.asks("wingman Kurt Meyer") ? run.with("wingman Kurt Meyer", "N") : run;
}

// The keys of a seed that follow its script: from the review on, as the
// target types the two numbers itself, unless the flags have them typed.
std::string keysOf(std::uint8_t flags, const script::Script& run) {
    return (flags & kTypedSlots) ? run.keys() : run.keysFrom("review");
}

// A seed that is a run of its script, played through in process first: a
// seed whose keys no longer answer its run's questions fails the seed test
// (and is not written for the fuzzer) rather than fuzzing on from a run
// that stops short. `keys`: the script's keys with keys the questions pass
// over put in; by default the script's own.
std::string checkedSeed(std::uint8_t flags, const script::Script& run, const std::string& patches = {},
                        const std::optional<std::string>& keys = std::nullopt) {
    workFolder();
    emptyWorkFolder();
    const script::Pair& careers = run.pair();
    builder::writeFile("Career" + careers.oldSlot + ".sve", careers.oldCareer);
    builder::writeFile("Career" + careers.newSlot + ".sve", careers.newCareer);
    MemoryTerminal terminal;
    const ScriptPlayer player(terminal, run);
    Console console(terminal);
    try {
        runTransfer(console);
    } catch (const InputEnded&) {
    }
    const ::testing::AssertionResult played = player.playedThrough();
    FUZZ_CHECK(played, std::string("a seed's keys no longer answer its run: ") + played.message());
    return seed(flags, keys.value_or(keysOf(flags, run)), patches);
}

// The keys of a run with a stop and continue (kStopAndContinue) before the
// answers of the questions named, and inside the typed number.
std::string withStops(std::uint8_t flags, const script::Script& run, const std::vector<std::string>& before) {
    std::string keys;
    for (const script::Question& q : run.questions()) {
        if (!(flags & kTypedSlots) && run.indexOf(q.name) < run.indexOf("review")) continue;
        if (std::find(before.begin(), before.end(), q.name) != before.end())
            keys += static_cast<char>(kStopAndContinue);
        std::string answer = q.answer;
        if (q.name == "how many") answer.insert(1, 1, static_cast<char>(kStopAndContinue));
        keys += answer;
    }
    return keys;
}

}  // namespace

std::vector<std::string> fuzzSeeds() {
    std::string raw(600, '\0');
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i * 37 + 26);
    const script::Script whole = runOf(0);
    // Every pilot offered (their status bytes all one that may go).
    const std::string everyPilot = patch(9, 0, std::string(160, '\xc8'));
    // Both careers on one side (no question about it), one more pilot.
    const std::string oneSide = patch(9, 82, "\x48") + patch(2, 0, "\x01");
    const script::Script loops = whole
                                     .with("wingman Kurt Meyer", "\xe0\x48n")  // an extended key first
                                     .with("wingman Otto Weber", "\x1by")
                                     .with("logbook", "N")
                                     .with("erase", "XN")
                                     .with("logbook option", "F")
                                     .with("how many", "99\r")  // beyond the count: the logbook's question again
                                     .with("logbook option 2", "F")
                                     .with("how many 2", "-1\r")
                                     .with("logbook 4", "N")
                                     .with("erase 2", "N")
                                     .with("logbook option 3", "S");
    // As a terminal sends them: the keys between the answers are cursor and
    // function keys and an Enter, which the questions pass over.
    const script::Script decoded = whole.inLowerCase()
                                       .with("enlist", "\x1b[Ay")
                                       .with("wingman Kurt Meyer", "\x1bOPn")
                                       .with("logbook", "\rc")
                                       .with("logbook option", "\x1b[15~s");
    const script::Script stopped = whole.with("logbook option", "F").with("how many", "14\r");
    const script::Script addonOld = runOf(kOldAddon);
    return {
        checkedSeed(0, whole.with("logbook option", "S")),
        checkedSeed(kOldAddon, addonOld),
        checkedSeed(kNewAddon, runOf(kNewAddon).with("logbook option", "F")),
        // No wingmen; the logbook's erasing declined once, then done.
        checkedSeed(0, whole.with("other pilots", "N").with("logbook", "N").with("erase", "N").with("logbook 2", "N")),
        checkedSeed(0, loops),
        checkedSeed(kThroughDecoder, decoded),
        // Stopped and continued at questions and in a typed number.
        checkedSeed(0, stopped, {},
                    withStops(0, stopped, {"review", "enlist", "other pilots", "logbook", "logbook option"})),
        checkedSeed(kTypedSlots, whole.with("logbook option", "S")),
        checkedSeed(kTypedSlots | kOldAddon,
                    addonOld.with("last career", "xx\r").with("other pilots", "N").until("logbook")),
        // One number twice: refused, the keys after it typed on.
        seed(kTypedSlots, whole.with("last career", "07\r").keys() + keysOf(0, whole)),
        // Numbers no career has; the keys after them typed on.
        seed(kTypedSlots,
             whole.with("last career", "\"../x\"\r").with("next career", std::string(300, 'a') + "\r").keys() + "Y"),
        // The keys of a whole run over careers the run refuses or cuts short.
        seed(kRawOld, keysOf(0, whole), raw),
        seed(kRawNew, keysOf(0, whole), raw),
        seed(kCutOld, keysOf(0, whole), {}, 143506),
        seed(kCutNew, keysOf(0, whole), {}, layout::kEndOfRoster - 1),
        seed(kCutOld | kCutNew, keysOf(0, whole), {}, 144805, layout::kEndOfRoster),
        checkedSeed(0, runOf(0, patch(7, 0, "\xff") + patch(0x80 | 7, 0, "\x50")),
                    patch(7, 0, "\xff") + patch(0x80 | 7, 0, "\x50")),
        checkedSeed(0, runOf(0, everyPilot).with("logbook option", "F").with("how many", "40\r"), everyPilot),
        checkedSeed(0, runOf(0, oneSide).with("logbook option", "S"), oneSide),
    };
}
