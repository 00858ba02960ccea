#include "career_commit.h"

#include <memory>
#include <optional>

#include "backup_list.h"
#include "folder_lookups.h"
#include "whole_file.h"
#include "write_step.h"

namespace {

using files::Fault;
using files::Status;

[[noreturn]] void unchanged(const std::string& line, const std::string& kept = {}) {
    throw CommitFailed(line, false, kept);
}

// What the backup's name holds now, as far as a transfer's backup is
// concerned.
enum class Standing { Free, Replaceable, SecondName, Kept, AlreadyMade };

// Looks at an earlier backup of the career: the same bytes in another file
// are the backup already; a link, or the career itself under a second name,
// holds no copy and is replaced; another file is kept. A file of another
// size than the career is another file, and is not read.
Standing lookAtEarlierBackup(const CareerFile& career, const std::string& target) {
    files::FileAccess& access = files::fileAccess();
    const std::string fails = target + " could not be made: ";
    switch (access.entryAt(target)) {
        case files::Entry::None: return Standing::Free;
        case files::Entry::Link: return Standing::Replaceable;
        case files::Entry::File: break;
        default: unchanged(fails + "something that is not a file is in its place");
    }
    std::unique_ptr<files::OpenFile> file;
    Status s = access.open(target, files::Role::Read, file);
    if (s.fault == Fault::NotFound) return Standing::Free;
    if (!s.ok()) unchanged(fails + s.reason);
    files::Info info;
    if (s = file->info(info); !s.ok()) unchanged(fails + s.reason);
    if (!info.regular) unchanged(fails + "something that is not a file is in its place");
    // The career itself under a second name (a hard link) holds no copy.
    if (info.sameFileAs(career.fileInfo())) return Standing::SecondName;
    if (info.size != career.bytes().size()) return Standing::Kept;
    std::vector<std::uint8_t> bytes;
    if (s = readWholeFile(*file, info.size, layout::kMostCareerBytes, bytes); !s.ok()) unchanged(fails + s.reason);
    return bytes == career.bytes() ? Standing::AlreadyMade : Standing::Kept;
}

// The career is still the version the run read (under its name, or one
// that differs from it only in letter case, as a rename by hand may leave
// it), or still not there. Returns the name it stands under now.
std::string stillAsRead(const CareerFile& career) {
    std::string name = career.diskName();
    if (!career.exists()) {
        if (files::fileAccess().entryAt(name) != files::Entry::None) {
            unchanged(name + " has been put in the folder since this run began");
        }
        return name;
    }
    if (files::fileAccess().entryAt(name) == files::Entry::None) {
        // Gone since it was looked up: perhaps renamed to another case.
        if (const std::optional<std::string> found = findInFolderNow(career.name())) name = *found;
    }
    std::unique_ptr<files::OpenFile> file;
    files::Info now;
    if (!files::fileAccess().open(name, files::Role::Read, file).ok() || !file->info(now).ok() ||
        !now.sameVersionAs(career.fileInfo())) {
        unchanged(career.diskName() + " has changed since this run read it");
    }
    return name;
}

int keptNumberOf(const std::string& kept, const std::string& backupName) {
    return std::stoi(kept.substr(backupName.size() + 1));
}

// Takes a kept copy of a career that stayed as it was away again; false
// when it could not be removed.
bool takeBack(const std::string& kept) {
    files::FileAccess& access = files::fileAccess();
    return access.remove(kept).ok() && access.flushFolder().ok();
}

// The career's own bytes, flushed under a temporary: the first file
// written, so that a disk too full for it keeps nothing.
void writeImage(WholeFile& image, const CareerFile& career, const std::vector<std::uint8_t>& bytes) {
    if (const Status s = image.write(bytes, career.exists() ? &career.fileInfo() : nullptr); !s.ok()) {
        unchanged(career.diskName() + " could not be replaced: " + reasonOf(s));
    }
}

// The record with this change first, written whole under a temporary
// before a name of the folder changes: a record that cannot be written
// would leave the order to the files' times, so the commit does not go on
// without it. It is not waited for on disk: a power cut that empties it
// leaves the order to the files' times, as no record does.
void writeRecord(WholeFile& record, const std::string& recordName, const std::vector<BackupEntry>& backups) {
    if (const Status s = record.write(backupRecord(backups), nullptr, Flush::Later); !s.ok()) {
        unchanged(recordName + " could not be made: " + reasonOf(s));
    }
}

std::string commitTransfer(const CareerSlot& slot, const CareerFile& career, const std::string& careerName,
                           const std::vector<std::uint8_t>& image) {
    files::FileAccess& access = files::fileAccess();
    const std::string stem = temporaryStem(slot.backupName());
    const std::string target = findInFolder(slot.backupName()).value_or(slot.backupName());
    const std::string recordName = findInFolder(slot.recordName()).value_or(slot.recordName());
    const Standing standing = lookAtEarlierBackup(career, target);
    const std::vector<BackupEntry> earlier = findBackups(slot);

    WholeFile next(stem);
    writeImage(next, career, image);
    WholeFile copy(stem);
    if (standing != Standing::AlreadyMade) {
        if (const Status s = copy.write(career.bytes()); !s.ok())
            unchanged(target + " could not be made: " + reasonOf(s));
    }

    // The record as the folder will stand: the new backup first, an older
    // one under the name it is kept as.
    const std::string plainKept = standing == Standing::Kept ? firstFreeKeptName(target) : std::string();
    BackupEntry made;
    made.name = target;
    made.change = Change::Transfer;
    made.when = secondsSince1970(next.info());
    made.hash = bytesHash(career.bytes());
    std::vector<BackupEntry> backups{made};
    for (const BackupEntry& e : earlier) {
        if (e.kept != 0) {
            backups.push_back(e);
        } else if (standing == Standing::AlreadyMade) {
            backups.front().info = e.info;
        } else if (standing == Standing::Kept) {
            backups.push_back(e);
            backups.back().name = plainKept;
            backups.back().kept = keptNumberOf(plainKept, target);
        }
    }
    if (standing != Standing::AlreadyMade) backups.front().info = copy.info();
    auto record = std::make_unique<WholeFile>(stem);
    writeRecord(*record, recordName, backups);

    if (standing == Standing::Kept) {
        // The older backup may be the only copy of a career as it was before
        // an earlier run: kept under the next free name, never over a file.
        std::string kept;
        Status s = keepAsNextFree(target, target, kept);
        if (s.ok()) s = access.flushFolder();
        if (!s.ok()) {
            unchanged(target + " could not be kept" + (kept.empty() ? "" : " as " + kept) + ": " + reasonOf(s));
        }
        if (kept != plainKept) {
            // A name taken meanwhile was passed over: the record says so.
            backups[1].name = kept;
            backups[1].kept = keptNumberOf(kept, target);
            record = std::make_unique<WholeFile>(stem);
            writeRecord(*record, recordName, backups);
        }
    }
    if (standing == Standing::SecondName) {
        if (const Status s = access.remove(target); !s.ok() && s.fault != Fault::NotFound) {
            unchanged(target + " could not be made: " + s.reason);
        }
    }
    if (standing != Standing::AlreadyMade) {
        // Only a whole copy ever stands under the backup's name.
        if (const Status s = copy.rename(target, PutAs::Replacing); !s.ok()) {
            // A system that lets go of a removed name only once every handle
            // of the file is closed has it gone by the next run.
            if (standing == Standing::SecondName) {
                unchanged(target + " could not be made: it was a second name of " + career.diskName() +
                          ", which goes only when this run ends: start the program again");
            }
            unchanged(target + " could not be made: " + reasonOf(s));
        }
    }
    if (const Status s = record->rename(recordName, PutAs::Replacing); !s.ok()) {
        unchanged(recordName + " could not be made: " + reasonOf(s), target);
    }
    // The backup is on disk before the career is replaced (one there
    // already, equal to the career, is on disk as it is).
    if (standing != Standing::AlreadyMade) {
        if (const Status s = access.flushFolder(); !s.ok()) {
            unchanged(target + " could not be written to disk: " + reasonOf(s), target);
        }
    }
    const Placed placed = next.commit(careerName, PutAs::Replacing);
    if (!placed.renamed.ok())
        unchanged(career.diskName() + " could not be replaced: " + reasonOf(placed.renamed), target);
    if (!placed.flushed.ok()) {
        throw CommitFailed("the folder could not be written to disk: " + reasonOf(placed.flushed), true, target);
    }
    return target;
}

std::string commitRestore(const CareerSlot& slot, const CareerFile& career, const std::string& careerName,
                          const std::vector<std::uint8_t>& image) {
    const std::string stem = temporaryStem(slot.backupName());
    const std::string backupName = findInFolder(slot.backupName()).value_or(slot.backupName());
    const std::string recordName = findInFolder(slot.recordName()).value_or(slot.recordName());
    std::vector<BackupEntry> backups = findBackups(slot);

    WholeFile next(stem);
    writeImage(next, career, image);
    std::string kept;
    WholeFile keep(stem);
    WholeFile record(stem);
    if (career.exists()) {
        if (const Status s = keep.write(career.bytes(), &career.fileInfo()); !s.ok()) {
            unchanged(firstFreeKeptName(backupName) + " could not be made: " + reasonOf(s));
        }
        BackupEntry made;
        made.name = firstFreeKeptName(backupName);
        made.kept = keptNumberOf(made.name, backupName);
        made.info = keep.info();
        made.change = Change::Restore;
        made.when = secondsSince1970(next.info());
        made.hash = bytesHash(career.bytes());
        backups.insert(backups.begin(), made);
        writeRecord(record, recordName, backups);

        const Placed placed = keep.commitAsKept(backupName, kept);
        if (!placed.renamed.ok()) {
            unchanged((kept.empty() ? firstFreeKeptName(backupName) : kept) +
                      " could not be made: " + reasonOf(placed.renamed));
        }
        if (!placed.flushed.ok()) {
            // Not known to be on disk: the career is not replaced, and the
            // copy goes again, so a second try keeps no second copy.
            const bool gone = takeBack(kept);
            unchanged(kept + " could not be written to disk: " + reasonOf(placed.flushed), gone ? "" : kept);
        }
        if (kept != made.name) {
            // A name taken meanwhile was passed over: the record says so.
            backups.front().name = kept;
            backups.front().kept = keptNumberOf(kept, backupName);
            (void)record.write(backupRecord(backups), nullptr, Flush::Later);
        }
    }
    const Placed placed = next.commit(careerName, career.exists() ? PutAs::Replacing : PutAs::NewFile);
    if (!placed.renamed.ok()) {
        const bool gone = kept.empty() || takeBack(kept);
        unchanged(career.diskName() + " could not be replaced: " + reasonOf(placed.renamed), gone ? "" : kept);
    }
    // Named only once the career is replaced: a restore that fails before
    // leaves the record as it was.
    if (!kept.empty()) (void)record.rename(recordName, PutAs::Replacing);
    if (!placed.flushed.ok()) {
        throw CommitFailed("the folder could not be written to disk: " + reasonOf(placed.flushed), true, kept);
    }
    return kept;
}

}  // namespace

std::string commitCareer(const CareerSlot& slot, const CareerFile& career, const std::vector<std::uint8_t>& image,
                         KeepAs keep, const std::vector<std::string>* listed) {
    // Ctrl+C or a hang-up in the middle would leave a backup kept and the
    // career not yet replaced: the commit is one write step.
    WriteStep step;
    // One listing of the folder serves the commit's lookups: they are all
    // made before its first rename, and all of the slot's own names.
    std::optional<FolderLookups> lookups;
    if (listed) {
        lookups.emplace(*listed);
    } else {
        lookups.emplace();
    }
    // What a run that died before its rename left behind: no other run
    // writes one while this one holds the slot's lock.
    removeStaleTemporaries(temporaryStem(slot.backupName()));
    const std::string name = stillAsRead(career);
    return keep == KeepAs::Backup ? commitTransfer(slot, career, name, image)
                                  : commitRestore(slot, career, name, image);
}
