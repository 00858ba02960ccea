// Row 1 of the restore is always the last change: sequences of transfers,
// restores, runs turned down or refused, a full disk and a folder copied
// without its files' times, each run in process on one career; after every
// step the restore's rows are checked against a model of the changes made
// (what each backup holds, and what it says it is), and every step that
// changes nothing is checked to leave every file, its bytes, name and time,
// as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "career_builder.h"
#include "console.h"
#include "cp437.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "selector.h"
#include "slot_lock.h"
#include "system_disk.h"
#include "test_folder.h"
#include "transfer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Step {
    TransferFrom00,
    TransferFrom01,
    TurnedDown,    // a transfer into 04 turned down at the review
    NoSuchCareer,  // a transfer into a number that names no career
    FullDisk,      // a transfer whose commit finds no room
    RestoreRow1,
    RestoreRow2,
    CopiedFolder,  // every file copied anew, without its time
};

const char* nameOf(Step step) {
    switch (step) {
        case Step::TransferFrom00: return "transfer 00";
        case Step::TransferFrom01: return "transfer 01";
        case Step::TurnedDown: return "turned down";
        case Step::NoSuchCareer: return "no such career";
        case Step::FullDisk: return "full disk";
        case Step::RestoreRow1: return "restore row 1";
        case Step::RestoreRow2: return "restore row 2";
        case Step::CopiedFolder: return "copied folder";
    }
    return "?";
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const Sequence& s, std::ostream* out) { *out << s.name; }

// What a backup holds and what its row must say.
enum class Kind { Transfer, Restore };
struct Backup {
    Bytes bytes;
    Kind kind;
    bool plain;  // it is BackupNN.sve (a transfer's, until the next transfer keeps it)
};

builder::Career careerOf(const std::string& name, std::uint32_t seed, std::uint16_t missions) {
    builder::Career c;
    c.seed = seed;
    c.roster = builder::squadron({builder::pilot(name, 0, 1, missions, 3)});
    c.logbook_count = 3;
    return c;
}

// Every file of the folder (the slots' lock files aside): its bytes and the
// time it was last written.
struct FileState {
    Bytes bytes;
    fs::file_time_type written;
    bool operator==(const FileState&) const = default;
};
std::map<std::string, FileState> snapshot(const TestFolder& folder) {
    std::map<std::string, FileState> out;
    for (const std::string& name : folder.names()) {
        out[name] = {folder.read(name), fs::last_write_time(folder.path() / name)};
    }
    return out;
}

// A transfer into 04, in process on `disk`, the answers typed at each wait;
// what it ended with.
std::string transfer(const std::string& oldSlot, const std::string& newSlot, const std::string& review = "Y",
                     const Disk& disk = systemDisk()) {
    MemoryTerminal screen;
    Console console(screen);
    const std::vector<std::string> keys = {oldSlot + "\r", newSlot + "\r", review, "Y", "Y", "N", "C", "W"};
    std::size_t waits = 0;
    screen.onIdle = [&] {
        if (waits < keys.size()) screen.type(keys[waits]);
        ++waits;
    };
    try {
        const Outcome outcome = runTransfer(console, disk);
        if (outcome == Outcome::startSelector()) return "selector";
        return outcome == Outcome::end(0) ? "farewell" : "another outcome";
    } catch (const InputEnded&) {
        return "input ended";
    } catch (const PlatformError& e) {
        return std::string("failure: ") + e.what();
    }
}

// A row of the restore's list: its number, its file and what it says it is.
struct Row {
    int number;
    std::string file;
    std::string says;
};

// The restore of 04, in process, with these answers: the rows it listed,
// and how it ended.
struct RestoreRun {
    std::vector<Row> rows;
    std::optional<Outcome> outcome;
    std::string screen;
};
RestoreRun restore(const std::vector<std::string>& keys) {
    MemoryTerminal screen;
    Console console(screen);
    RestoreRun run;
    std::size_t waits = 0;
    screen.onIdle = [&] {
        if (waits == 0) run.screen = cp437ToUtf8(screen.dump());
        if (waits < keys.size()) screen.type(keys[waits]);
        ++waits;
    };
    try {
        run.outcome = runRestore(console, systemDisk(), "04");
    } catch (const InputEnded&) {
    }
    static const std::regex row(
        R"(#\s*(\d+)\S+\s+(Backup04\.sve(?:\.\d+)?)\s+as it was (before the transfer of|before the restore of|on) )");
    for (std::sregex_iterator it(run.screen.begin(), run.screen.end(), row), end; it != end; ++it) {
        run.rows.push_back({std::stoi((*it)[1]), (*it)[2], (*it)[3]});
    }
    return run;
}

class BackupOrder : public ::testing::TestWithParam<Sequence> {};

TEST_P(BackupOrder, RowOneIsAlwaysTheLastChange) {
    TestFolder folder;
    folder.write("Career00.sve", careerOf("Hans Brandt", 3, 77));
    folder.write("Career01.sve", careerOf("Kurt Meyer", 5, 55));
    folder.write("Career04.sve", careerOf("New Guy", 7, 2));
    std::vector<Backup> model;  // the last change's first

    for (const Step step : GetParam().steps) {
        SCOPED_TRACE(nameOf(step));
        const Bytes before = folder.read("Career04.sve");
        const auto files = snapshot(folder);
        bool changesNothing = false;
        switch (step) {
            case Step::TransferFrom00:
            case Step::TransferFrom01: {
                ASSERT_EQ(transfer(step == Step::TransferFrom00 ? "00" : "01", "04"), "farewell");
                if (folder.read("Career04.sve") == before) {
                    changesNothing = true;  // the same transfer again: nothing to change
                    break;
                }
                if (!model.empty() && model.front().plain && model.front().bytes == before) {
                    model.front().kind = Kind::Transfer;  // the backup there already
                } else {
                    // An equal BackupNN.sve further down is the backup already.
                    bool moved = false;
                    for (std::size_t i = 0; i < model.size(); ++i) {
                        if (model[i].plain && model[i].bytes == before) {
                            Backup again = model[i];
                            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
                            again.kind = Kind::Transfer;
                            model.insert(model.begin(), again);
                            moved = true;
                            break;
                        }
                    }
                    if (!moved) {
                        for (Backup& b : model) b.plain = false;
                        model.insert(model.begin(), {before, Kind::Transfer, true});
                    }
                }
                break;
            }
            case Step::TurnedDown:
                ASSERT_EQ(transfer("00", "04", "N"), "selector");
                changesNothing = true;
                break;
            case Step::NoSuchCareer:
                ASSERT_EQ(transfer("00", "09"), "selector");
                changesNothing = true;
                break;
            case Step::FullDisk: {
                RecordingFileAccess disk;
                disk.failOn("write Backup04.tmp", 1, "No space left on device");
                const std::string ended = transfer("01", "04", "Y", disk.disk());
                ASSERT_NE(ended.find("No space left on device; Career04.sve is unchanged"), std::string::npos) << ended;
                changesNothing = true;
                break;
            }
            case Step::RestoreRow1:
            case Step::RestoreRow2: {
                const std::size_t row = step == Step::RestoreRow1 ? 1 : 2;
                ASSERT_GE(model.size(), row);
                const RestoreRun run = restore({std::to_string(row) + "\r", "y"});
                ASSERT_EQ(run.outcome, Outcome::end(0)) << run.screen;
                const Bytes chosen = model[row - 1].bytes;
                EXPECT_EQ(folder.read("Career04.sve"), chosen);
                if (chosen == before) {
                    changesNothing = true;  // it holds that already
                } else {
                    model.insert(model.begin(), {before, Kind::Restore, false});
                }
                break;
            }
            case Step::CopiedFolder: {
                // As cp -r without -p leaves it: every file new, and their
                // times the other way round from the changes' order.
                const auto now = fs::file_time_type::clock::now();
                int n = 0;
                for (const std::string& name : folder.names()) {
                    const Bytes bytes = folder.read(name);
                    fs::remove(folder.path() / name);
                    folder.write(name, bytes);
                    if (name.rfind("Backup04.sve.", 0) == 0) {
                        fs::last_write_time(folder.path() / name, now + std::chrono::minutes(60 - ++n));
                    } else {
                        fs::last_write_time(folder.path() / name, now - std::chrono::minutes(120));
                    }
                }
                break;
            }
        }
        if (changesNothing) {
            EXPECT_EQ(snapshot(folder), files) << "a step that changes nothing changed a file";
        }

        // The list, as the restore shows it (Enter: nothing restored).
        const auto listed = snapshot(folder);
        const RestoreRun list = restore({"\r"});
        EXPECT_EQ(snapshot(folder), listed) << "the list changed a file";
        ASSERT_EQ(list.rows.size(), model.size()) << list.screen;
        for (std::size_t i = 0; i < model.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i + 1));
            EXPECT_EQ(list.rows[i].number, static_cast<int>(i + 1));
            EXPECT_EQ(folder.read(list.rows[i].file), model[i].bytes) << list.screen;
            EXPECT_EQ(list.rows[i].says,
                      model[i].kind == Kind::Transfer ? "before the transfer of" : "before the restore of")
                << list.screen;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BackupOrder,
    ::testing::Values(
        Sequence{"ATransferUndone", {Step::TransferFrom00, Step::RestoreRow1}},
        Sequence{"ARestoreAfterARestore",
                 {Step::TransferFrom00, Step::RestoreRow1, Step::RestoreRow1, Step::RestoreRow2}},
        // The career put back is the backup already: the second transfer
        // writes no copy of it, and its row is the first all the same.
        Sequence{"ATransferAfterAnUndo", {Step::TransferFrom00, Step::RestoreRow1, Step::TransferFrom01}},
        Sequence{"TheSameTransferTwice", {Step::TransferFrom00, Step::TransferFrom00, Step::RestoreRow1}},
        Sequence{"RunsTurnedDownOrRefused",
                 {Step::TurnedDown, Step::NoSuchCareer, Step::TransferFrom00, Step::TurnedDown, Step::RestoreRow1,
                  Step::NoSuchCareer}},
        Sequence{"AFullDisk",
                 {Step::FullDisk, Step::TransferFrom00, Step::RestoreRow1, Step::FullDisk, Step::TransferFrom01}},
        Sequence{"ACopiedFolder",
                 {Step::TransferFrom00, Step::RestoreRow1, Step::TransferFrom01, Step::CopiedFolder, Step::RestoreRow2,
                  Step::CopiedFolder}},
        Sequence{"AllOfThem",
                 {Step::TransferFrom00, Step::TransferFrom01, Step::RestoreRow2, Step::FullDisk, Step::CopiedFolder,
                  Step::RestoreRow1, Step::TurnedDown, Step::TransferFrom00, Step::NoSuchCareer}}),
    [](const auto& p) { return std::string(p.param.name); });

// A restore of a career that is not there holds the slot all the same (by
// its lock file): while another run holds it, the restore is refused and
// makes nothing.
TEST(BackupOrder, ARestoreOfAMissingCareerIsRefusedWhileAnotherRunHoldsTheSlot) {
    TestFolder folder;
    folder.write("Backup04.sve", careerOf("New Guy", 7, 2));
    const auto before = snapshot(folder);
    {
        const SlotLock held = SlotLock::take(systemFiles(), CareerSlot::parse("04").value(), SlotLock::Use::Changing,
                                             "Career04.sve");
        const RestoreRun run = restore({"1\r", "y"});
        EXPECT_EQ(run.outcome, Outcome::end(1));
        EXPECT_EQ(snapshot(folder), before);
    }
    const RestoreRun run = restore({"1\r", "y"});
    EXPECT_EQ(run.outcome, Outcome::end(0)) << run.screen;
    EXPECT_EQ(folder.read("Career04.sve"), folder.read("Backup04.sve"));
}

}  // namespace
