// One file, one role: folder set-ups in which two names reach one file, or
// one name two files, or another run holds the career, taken through whole
// runs in process. What the run backs up, checks and writes is the one file
// it found; a pair that is one file is refused; every set-up ends with the
// files byte for byte as they must be and the career as it was somewhere
// in the folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "backup_list.h"
#include "career_commit.h"
#include "career_slot.h"
#include "slot_lock.h"
#include "broken_rows.h"
#include "career_builder.h"
#include "career_file.h"
#include "checks.h"
#include "file_access.h"
#include "links.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "run_script.h"
#include "script_player.h"
#include "system_disk.h"
#include "test_folder.h"
#include "transfer.h"
#include "transfer_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

builder::Career career(std::uint32_t seed, std::uint8_t logbookCount) {
    builder::Career c;
    c.seed = seed;
    c.logbook_count = logbookCount;
    return c;
}

const Bytes& oldBytes() {
    static const Bytes bytes = builder::build(career(3, 4));
    return bytes;
}
const Bytes& newBytes() {
    static const Bytes bytes = builder::build(career(9, 0));
    return bytes;
}

// Both careers Axis: the player signs, takes no wingman, carries the whole
// logbook over.
const script::Script& wholeRun() {
    static const script::Script run =
        script::Script(script::Pair{"01", oldBytes(), "02", newBytes()}).with("other pilots", "N");
    return run;
}

// The keys of a pair refused: its two numbers, then a key after the refusal.
std::vector<std::string> refused(const script::Script& numbers) {
    std::vector<std::string> keys = numbers.answers();
    keys.push_back("x");
    return keys;
}

// How a run ended, and what it showed.
struct Ending {
    std::optional<Outcome> outcome;
    std::string report;  // of a PlatformError
    std::string screen;
};

// Runs the transfer in the current folder on `disk` with the keys the
// terminal is given.
Ending runOn(MemoryTerminal& terminal, const Disk& disk) {
    Console console(terminal);
    Ending e;
    try {
        e.outcome = runTransfer(console, disk);
    } catch (const PlatformError& error) {
        e.report = error.what();
    } catch (const InputEnded&) {
    }
    e.screen = terminal.dump();
    return e;
}

// Runs the transfer in the current folder on `disk`, answering wait i with
// keys[i]; `atWait(i)` is called first at each wait.
Ending runWith(const std::vector<std::string>& keys, const std::function<void(std::size_t)>& atWait = {},
               const Disk& disk = systemDisk()) {
    MemoryTerminal terminal;
    std::size_t waits = 0;
    terminal.onIdle = [&] {
        if (atWait) atWait(waits);
        if (waits < keys.size()) terminal.type(keys[waits]);
        ++waits;
    };
    return runOn(terminal, disk);
}

// Runs the transfer in the current folder on `disk` by its script;
// `atQuestion` is called first at each question.
Ending play(const script::Script& run, const std::function<void(const script::Question&)>& atQuestion = {},
            const Disk& disk = systemDisk()) {
    MemoryTerminal terminal;
    ScriptPlayer player(terminal, run);
    player.atQuestion = atQuestion;
    return runOn(terminal, disk);
}

// The new career after a whole run from a folder of the two careers alone.
const Bytes& transferred() {
    static const Bytes bytes = [] {
        TestFolder folder;
        folder.write("Career01.sve", oldBytes());
        folder.write("Career02.sve", newBytes());
        const Ending e = play(wholeRun());
        EXPECT_EQ(e.outcome, Outcome::end(0)) << e.report << e.screen;
        return folder.read("Career02.sve");
    }();
    return bytes;
}

// Some file of the folder holds the new career as it was.
::testing::AssertionResult careerAsItWasSurvives(const TestFolder& folder) {
    for (const std::string& name : folder.names()) {
        std::error_code ec;
        if (fs::is_regular_file(folder.path() / name, ec) && folder.read(name) == newBytes()) {
            return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no file of the folder holds the new career as it was";
}

bool makeLink(const fs::path& target, const fs::path& link, bool symbolic, std::string& why) {
    if (symbolic) return makeSymbolicLink(target, link, why);
    std::error_code ec;
    fs::create_hard_link(target, link, ec);
    if (ec) why = "no hard link can be made here: " + ec.message();
    return !ec;
}

// --- set-ups before the run ----------------------------------------------------

enum class Expect {
    Transfers,  // the farewell, the transfer's result, the backup the career as it was
    Refused,    // one line, a key, the selector again; nothing written, no backup
    Ends,       // one report (PlatformError); nothing written, no backup
};

struct FolderSetUp {
    const char* name;
    // Puts the folder in shape (the two careers are there); false, with the
    // reason, when this file system cannot have it.
    std::function<bool(TestFolder&, std::string&)> arrange;
    script::Script run;  // refused: its two numbers, and a key
    Expect expect;
    std::string shown;  // in the refusal line or the report
};

void PrintTo(const FolderSetUp& s, std::ostream* out) { *out << s.name; }

const std::vector<FolderSetUp>& setups() {
    static const std::vector<FolderSetUp> all = {
        {"ABackupHardLinkedToTheCareer",
         [](TestFolder& f, std::string& why) {
             return makeLink(f.path() / "Career02.sve", f.path() / "Backup02.sve", false, why);
         },
         wholeRun(), Expect::Transfers, ""},
        {"ABackupSymlinkedToTheCareer",
         [](TestFolder& f, std::string& why) { return makeLink("Career02.sve", f.path() / "Backup02.sve", true, why); },
         wholeRun(), Expect::Transfers, ""},
        {"ADanglingLinkAtTheBackup",
         [](TestFolder& f, std::string& why) {
             return makeLink(f.path().parent_path() / (f.path().filename().string() + "-nowhere.sve"),
                             f.path() / "Backup02.sve", true, why);
         },
         wholeRun(), Expect::Transfers, ""},
        {"TheSameNumberTwice", [](TestFolder&, std::string&) { return true; }, wholeRun().with("last career", "02\r"),
         Expect::Refused, " #02 and #02 are the same career file, Career02.sve: press a key to choose again"},
        {"TheSameAddOnCareerInTwoSpellings",
         [](TestFolder& f, std::string&) {
             fs::rename(f.path() / "Career02.sve", f.path() / "CareerXX.sve");
             return true;
         },
         wholeRun().with("last career", "xx\r").with("next career", "XX\r"), Expect::Refused,
         " #xx and #XX are the same career file, CareerXX.sve"},
        {"AnOldCareerHardLinkedToTheNew",
         [](TestFolder& f, std::string& why) {
             fs::remove(f.path() / "Career01.sve");
             return makeLink(f.path() / "Career02.sve", f.path() / "Career01.sve", false, why);
         },
         wholeRun().until("review"), Expect::Refused, " #01 and #02 are the same career file, Career02.sve"},
        {"AnOldCareerSymlinkedToTheNew",
         [](TestFolder& f, std::string& why) {
             fs::remove(f.path() / "Career01.sve");
             return makeLink("Career02.sve", f.path() / "Career01.sve", true, why);
         },
         wholeRun().until("review"), Expect::Refused, " #01 and #02 are the same career file, Career02.sve"},
        {"CaseTwinsOfTheNewCareer",
         [](TestFolder& f, std::string& why) {
             f.write("CAREER02.SVE", builder::build(career(17, 2)));
             if (f.names().size() < 3) why = "the file system ignores case";
             return f.names().size() == 3;
         },
         wholeRun(), Expect::Ends,
         "CAREER02.SVE and Career02.sve are two files whose names differ only in letter case"},
        {"CaseTwinsOfTheOldCareer",
         [](TestFolder& f, std::string& why) {
             f.write("career01.SVE", builder::build(career(17, 2)));
             if (f.names().size() < 3) why = "the file system ignores case";
             return f.names().size() == 3;
         },
         wholeRun(), Expect::Ends,
         "Career01.sve and career01.SVE are two files whose names differ only in letter case"},
    };
    return all;
}

class OneFileOneRole : public ::testing::TestWithParam<FolderSetUp> {};

TEST_P(OneFileOneRole, TheFilesAreAsTheyMustBe) {
    const FolderSetUp& c = GetParam();
    const Bytes& result = transferred();
    TestFolder folder;
    folder.write("Career01.sve", oldBytes());
    folder.write("Career02.sve", newBytes());
    std::string why;
    if (!c.arrange(folder, why)) GTEST_SKIP() << why;
    std::vector<std::string> before = folder.names();
    std::vector<Bytes> contents;
    for (const std::string& name : before) {
        std::error_code ec;
        contents.push_back(fs::is_regular_file(folder.path() / name, ec) ? folder.read(name) : Bytes{});
    }

    const auto run = [&c] { return c.expect == Expect::Refused ? runWith(refused(c.run)) : play(c.run); };
    Ending e = run();
#ifdef _WIN32
    // Where a removed name of an open file stays until its last handle is
    // closed (wine), a second name of the career at the backup's name is
    // gone only once the first run has ended; the next run then goes on.
    if (!e.outcome && e.report.find("start the program again") != std::string::npos) e = run();
#endif
    switch (c.expect) {
        case Expect::Transfers: {
            EXPECT_EQ(e.outcome, Outcome::end(0)) << e.report << "\n" << e.screen;
            EXPECT_EQ(folder.read("Career02.sve"), result);
            EXPECT_EQ(folder.read("Career01.sve"), oldBytes());
            EXPECT_FALSE(isSymbolicLink(folder.path() / "Backup02.sve"));
            EXPECT_EQ(folder.read("Backup02.sve"), newBytes());
            // Nothing was made where a link pointed, and nothing else kept
            // but the record of the backups.
            EXPECT_EQ(folder.names(),
                      (std::vector<std::string>{"Backup02.lst", "Backup02.sve", "Career01.sve", "Career02.sve"}));
            EXPECT_FALSE(
                fs::exists(folder.path().parent_path() / (folder.path().filename().string() + "-nowhere.sve")));
            break;
        }
        case Expect::Refused:
        case Expect::Ends: {
            if (c.expect == Expect::Refused) {
                EXPECT_EQ(e.outcome, Outcome::startSelector()) << e.report << "\n" << e.screen;
                EXPECT_NE(e.screen.find(c.shown), std::string::npos) << e.screen;
            } else {
                EXPECT_NE(e.report.find(c.shown), std::string::npos) << e.report << "\n" << e.screen;
            }
            EXPECT_EQ(e.screen.find("Is this information accurate"), std::string::npos) << "the review was shown";
            // Nothing written, nothing made: the folder as it was.
            EXPECT_EQ(folder.names(), before);
            for (std::size_t i = 0; i < before.size(); ++i) {
                std::error_code ec;
                if (fs::is_regular_file(folder.path() / before[i], ec)) {
                    EXPECT_EQ(folder.read(before[i]), contents[i]) << before[i] << " changed";
                }
            }
            break;
        }
    }
    EXPECT_TRUE(careerAsItWasSurvives(folder));
}

INSTANTIATE_TEST_SUITE_P(FolderSetUps, OneFileOneRole, ::testing::ValuesIn(setups()),
                         [](const auto& p) { return std::string(p.param.name); });

// A new career the run may not write is refused as soon as the pair is
// chosen: one line and a key, then the selector again; no question of the
// interview asked, no backup made, nothing written.
struct Unwritable {
    const char* name;
    // Puts the folder in shape, with the file access the run will use;
    // false, with the reason, when it cannot be had here.
    std::function<bool(TestFolder&, RecordingFileAccess&, std::string&)> arrange;
    std::string why;  // the refusal's reason, after "Career02.sve could not be written: "
};

void PrintTo(const Unwritable& c, std::ostream* out) { *out << c.name; }

// A line as a screen dump shows it: 80 columns a row, the rest in the next
// row, each row's trailing blanks cut.
// The screen's lines, the rows of a line broken at blanks joined again.
std::string asLines(const std::string& screen) {
    std::vector<std::string> rows = piecesOf(screen, '\n');
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return joinBrokenRows(rows);
}

class UnwritableNewCareer : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableNewCareer, IsRefusedBeforeTheFirstQuestion) {
    const Unwritable& c = GetParam();
    TestFolder folder;
    folder.write("Career01.sve", oldBytes());
    folder.write("Career02.sve", newBytes());
    RecordingFileAccess files;
    std::string why;
    if (!c.arrange(folder, files, why)) GTEST_SKIP() << why;
    const std::vector<std::string> before = folder.names();

    std::size_t waits = 0;
    const Ending e = runWith(
        refused(wholeRun().until("review")), [&](std::size_t wait) { waits = wait + 1; }, files.disk());
    EXPECT_EQ(e.outcome, Outcome::startSelector()) << e.report << "\n" << e.screen;
    EXPECT_EQ(waits, 3u) << "the two numbers, then the key after the refusal";
    const std::string line = " Career02.sve could not be written: " + c.why + "; press a key to choose again";
    EXPECT_NE(asLines(e.screen).find(line), std::string::npos) << e.screen;
    EXPECT_EQ(e.screen.find("Is this information accurate"), std::string::npos) << "the review was shown";
    EXPECT_TRUE(files.callsStartingWith("write Career02.sve").empty()) << "the new career was written";
    EXPECT_EQ(folder.names(), before) << "a backup or another file was made";
    EXPECT_EQ(folder.read("Career01.sve"), oldBytes());
    EXPECT_EQ(folder.read("Career02.sve"), newBytes());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnwritableNewCareer,
    ::testing::Values(Unwritable{"ReadOnlyByItsMode",
                                 [](TestFolder& f, RecordingFileAccess&, std::string&) {
                                     fs::permissions(f.path() / "Career02.sve", fs::perms::owner_read |
                                                                                    fs::perms::group_read |
                                                                                    fs::perms::others_read);
                                     return true;
                                 },
                                 "it is read-only"},
                      Unwritable{"ASymbolicLinkToTheCareer",
                                 [](TestFolder& f, RecordingFileAccess&, std::string& why) {
                                     fs::rename(f.path() / "Career02.sve", f.path() / "real02.sve");
                                     return makeLink("real02.sve", f.path() / "Career02.sve", true, why);
                                 },
                                 "it is a symbolic link, and a career is only written as a file of its own"},
                      Unwritable{"AReadOnlyFolder",
                                 [](TestFolder&, RecordingFileAccess& files, std::string&) {
                                     files.failOn("open Career02.sve write", 1, "Read-only file system",
                                                  files::Fault::ReadOnly);
                                     return true;
                                 },
                                 "the folder is read-only (Read-only file system)"}),
    [](const auto& p) { return std::string(p.param.name); });

// Another run holds the new career: this one ends at once with one line,
// makes no backup and writes nothing. The line says whether that run is
// changing the career or only reading it (as its old career).
struct NewCareerHeld {
    const char* name;
    bool exclusive;
    const char* report;
};
void PrintTo(const NewCareerHeld& c, std::ostream* out) { *out << c.name; }

class NewCareerHeldByAnotherRun : public ::testing::TestWithParam<NewCareerHeld> {};

TEST_P(NewCareerHeldByAnotherRun, EndsTheRunAtOnce) {
    const NewCareerHeld& c = GetParam();
    TestFolder folder;
    folder.write("Career01.sve", oldBytes());
    folder.write("Career02.sve", newBytes());
    std::optional<SlotLock> held = SlotLock::take(systemFiles(), CareerSlot::parse("02").value(),
                                                  c.exclusive ? SlotLock::Use::Changing : SlotLock::Use::Reading,
                                                  "Career02.sve");
    const Ending e = play(wholeRun());
    EXPECT_FALSE(e.outcome);
    EXPECT_EQ(e.report, c.report) << e.screen;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career01.sve", "Career02.sve"}));
    EXPECT_EQ(folder.read("Career02.sve"), newBytes());
    held.reset();
    // Once the other run has ended, the career can be taken.
    const Ending again = play(wholeRun());
    EXPECT_EQ(again.outcome, Outcome::end(0)) << again.report;
}

INSTANTIATE_TEST_SUITE_P(OneRunAtATime, NewCareerHeldByAnotherRun,
                         ::testing::Values(NewCareerHeld{"WhileItIsWritten", true,
                                                         "Career02.sve is being changed by another run of the program"},
                                           NewCareerHeld{"WhileItIsRead", false,
                                                         "Career02.sve is being read by another run of the program"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Another run holds the old career: one that is writing it (the exclusive
// lock) keeps this run out of it before a byte of it is shown or carried
// over; one that is only reading it (the shared lock) does not.
struct OldCareerHeld {
    const char* name;
    bool exclusive;
};
void PrintTo(const OldCareerHeld& c, std::ostream* out) { *out << c.name; }

class OldCareerHeldByAnotherRun : public ::testing::TestWithParam<OldCareerHeld> {};

TEST_P(OldCareerHeldByAnotherRun, IsRefusedOnlyWhileThatRunWritesIt) {
    const OldCareerHeld& c = GetParam();
    TestFolder folder;
    folder.write("Career01.sve", oldBytes());
    folder.write("Career02.sve", newBytes());
    std::unique_ptr<files::OpenFile> held;
    ASSERT_TRUE(systemFiles().open("Career01.lck", files::Role::Lock, held).ok());
    ASSERT_TRUE((c.exclusive ? held->lock() : held->lockShared()).ok());

    const Ending e = play(wholeRun());
    if (c.exclusive) {
        EXPECT_FALSE(e.outcome);
        EXPECT_EQ(e.report, "Career01.sve is being changed by another run of the program") << e.screen;
        EXPECT_EQ(e.screen.find("Is this information accurate"), std::string::npos) << "the review was shown";
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"Career01.sve", "Career02.sve"}));
        EXPECT_EQ(folder.read("Career02.sve"), newBytes());
    } else {
        EXPECT_EQ(e.outcome, Outcome::end(0)) << e.report << "\n" << e.screen;
        EXPECT_EQ(folder.read("Career02.sve"), transferred());
        EXPECT_EQ(folder.read("Backup02.sve"), newBytes());
    }
    EXPECT_EQ(folder.read("Career01.sve"), oldBytes());
    // The run held the old career for reading until its end, and no longer.
    EXPECT_TRUE(held->close().ok());
    std::unique_ptr<files::OpenFile> after;
    ASSERT_TRUE(systemFiles().open("Career01.lck", files::Role::Lock, after).ok());
    EXPECT_TRUE(after->lock().ok());
}

INSTANTIATE_TEST_SUITE_P(Locks, OldCareerHeldByAnotherRun,
                         ::testing::Values(OldCareerHeld{"WhileItIsWritten", true},
                                           OldCareerHeld{"WhileItIsRead", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// While a run goes on, its old career is held for reading and its new one
// for writing: another run may read the old one, none may write either.
TEST(OneRunAtATime, TheRunHoldsBothCareersUntilItEnds) {
    TestFolder folder;
    folder.write("Career01.sve", oldBytes());
    folder.write("Career02.sve", newBytes());
    std::optional<bool> oldWritable;
    std::optional<bool> oldReadable;
    std::optional<bool> newReadable;
    const Ending e = play(wholeRun(), [&](const script::Question& q) {
        if (q.name != "other pilots") return;
        const auto takes = [](const char* name, bool exclusive) {
            std::unique_ptr<files::OpenFile> f;
            if (!systemFiles().open(name, files::Role::Lock, f).ok()) return false;
            return (exclusive ? f->lock() : f->lockShared()).ok();
        };
        oldWritable = takes("Career01.lck", true);
        oldReadable = takes("Career01.lck", false);
        newReadable = takes("Career02.lck", false);
    });
    EXPECT_EQ(e.outcome, Outcome::end(0)) << e.report << "\n" << e.screen;
    EXPECT_EQ(oldWritable, false) << "another run could have written the old career";
    EXPECT_EQ(oldReadable, true) << "another run could not have read the old career";
    EXPECT_EQ(newReadable, false) << "another run could have read the new career while it was written";
}

// Each career is held before a byte of it is read: what a run reads is
// never another run's change half done, even one that ends in between.
TEST(OneRunAtATime, EachCareerIsHeldBeforeAByteOfItIsRead) {
    TestFolder folder;
    folder.write("Career01.sve", oldBytes());
    folder.write("Career02.sve", newBytes());
    RecordingFileAccess files;
    const Ending e = play(wholeRun(), {}, files.disk());
    EXPECT_EQ(e.outcome, Outcome::end(0)) << e.report << "\n" << e.screen;
    const std::pair<const char*, const char*> heldThenRead[] = {{"lock-shared Career01.lck", "read Career01.sve"},
                                                                {"lock Career02.lck", "read Career02.sve"}};
    for (const auto& [held, read] : heldThenRead) {
        const std::size_t lockAt = files.find(held);
        ASSERT_LT(lockAt, files.calls().size()) << held << " never came";
        EXPECT_LT(lockAt, files.find(read)) << read << " came before " << held;
    }
}

// --- a file put in the career's place during the run ------------------------------

struct Swap {
    const char* name;
    const char* atQuestion;
    // Puts something in place of Career02.sve (moved to moved.sve first);
    // false, with the reason, when it cannot be had here.
    std::function<bool(TestFolder&, std::string&)> swapInForCareer;
};

void PrintTo(const Swap& s, std::ostream* out) { *out << s.name; }

bool putNamedPipe(TestFolder& f, std::string& why) {
#ifdef _WIN32
    (void)f;
    why = "no named pipe can stand in a folder here";
    return false;
#else
    if (::mkfifo((f.path() / "Career02.sve").c_str(), 0644) == 0) return true;
    why = "mkfifo failed";
    return false;
#endif
}

class CareerSwappedMidRun : public ::testing::TestWithParam<Swap> {};

TEST_P(CareerSwappedMidRun, IsReportedAndNotWritten) {
    const Swap& c = GetParam();
    TestFolder folder;
    folder.write("Career01.sve", oldBytes());
    folder.write("Career02.sve", newBytes());
    std::string why;
    bool skipped = false;
    Bytes movedBefore;
    const Ending e = play(wholeRun(), [&](const script::Question& q) {
        if (q.name != c.atQuestion) return;
        movedBefore = folder.read("Career02.sve");
        fs::rename(folder.path() / "Career02.sve", folder.path() / "moved.sve");
        skipped = !c.swapInForCareer(folder, why);
    });
    if (skipped) GTEST_SKIP() << why;
    EXPECT_FALSE(e.outcome) << e.screen;
    EXPECT_EQ(e.report, "Career02.sve has changed since this run read it; Career02.sve is unchanged");
    // The career the run found is as it was, and nothing was made of it.
    EXPECT_EQ(folder.read("moved.sve"), movedBefore);
    EXPECT_EQ(movedBefore, newBytes());
    EXPECT_FALSE(folder.has("Backup02.sve"));
    EXPECT_EQ(folder.read("Career01.sve"), oldBytes());
}

INSTANTIATE_TEST_SUITE_P(Swaps, CareerSwappedMidRun,
                         ::testing::Values(Swap{"ANamedPipeBeforeTheSignature", "signature", putNamedPipe},
                                           Swap{"AnotherFileBeforeAWingman", "other pilots",
                                                [](TestFolder& f, std::string&) {
                                                    f.write("Career02.sve",
                                                            f.read("moved.sve"));  // the same bytes, another file
                                                    return true;
                                                }}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- older backups kept --------------------------------------------------------

// Another backup takes the name .1 between the look for a free name and the
// rename: it is not replaced; the older backup goes to the next free name.
TEST(KeptBackups, ANameTakenMeanwhileIsSkippedNotReplaced) {
    TestFolder folder;
    folder.write("Career02.sve", newBytes());
    const Bytes older = builder::build(career(21, 0));
    const Bytes racing = builder::build(career(22, 0));
    folder.write("Backup02.sve", older);
    RecordingFileAccess files;
    files.onCall = [&](const std::string& call) {
        if (call == "rename-no-replace Backup02.sve Backup02.sve.1") folder.write("Backup02.sve.1", racing);
    };
    const CareerFile found = CareerFile::openSole(listing(FolderLookups(files)), "Career02.sve");
    Bytes image = found.bytes();
    image[0] ^= 1;
    FolderLookups folderNow(files);
    EXPECT_EQ(commitCareer(folderNow, systemDisk().writeSteps(), CareerSlot::parse("02").value(), found, image,
                           KeepAs::Backup),
              "Backup02.sve");
    EXPECT_EQ(folder.read("Backup02.sve"), newBytes());
    EXPECT_EQ(folder.read("Backup02.sve.1"), racing);
    EXPECT_EQ(folder.read("Backup02.sve.2"), older);
}

// The same race with a kept backup newer than BackupNN.sve, which the record
// lists before it: the record names the moved backup as it was kept, and
// leaves the other one as it was.
TEST(KeptBackups, ANameTakenMeanwhileIsWhatTheRecordCallsTheMovedBackup) {
    TestFolder folder;
    folder.write("Career02.sve", newBytes());
    folder.write("Backup02.sve", builder::build(career(21, 0)));
    folder.write("Backup02.sve.1", builder::build(career(23, 0)));
    const auto now = fs::last_write_time(folder.path() / "Backup02.sve.1");
    fs::last_write_time(folder.path() / "Backup02.sve", now - std::chrono::hours(2));
    fs::last_write_time(folder.path() / "Backup02.sve.1", now - std::chrono::hours(1));
    RecordingFileAccess files;
    files.onCall = [&](const std::string& call) {
        if (call == "rename-no-replace Backup02.sve Backup02.sve.2") {
            folder.write("Backup02.sve.2", builder::build(career(22, 0)));
        }
    };
    const CareerFile found = CareerFile::openSole(listing(FolderLookups(files)), "Career02.sve");
    Bytes image = found.bytes();
    image[0] ^= 1;
    FolderLookups folderNow(files);
    ASSERT_EQ(commitCareer(folderNow, {}, CareerSlot::parse("02").value(), found, image, KeepAs::Backup),
              "Backup02.sve");
    std::map<std::string, Change> changes;
    for (const BackupEntry& e : findBackups(listing(), CareerSlot::parse("02").value())) changes[e.name] = e.change;
    EXPECT_EQ(changes["Backup02.sve"], Change::Transfer);
    EXPECT_EQ(changes["Backup02.sve.1"], Change::Restore);
    EXPECT_EQ(changes["Backup02.sve.3"], Change::Transfer) << "the record missed the backup moved to .3";
}

}  // namespace
