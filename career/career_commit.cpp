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
enum class AtBackupName { Free, Replaceable, SecondName, Kept, AlreadyMade };

// Looks at an earlier backup of the career: the same bytes in another file
// are the backup already; a link, or the career itself under a second name,
// holds no copy and is replaced; another file is kept. A file of another
// size than the career is another file, and is not read.
AtBackupName lookAtEarlierBackup(files::FileAccess& access, const CareerFile& career, const std::string& target) {
    const std::string fails = target + " could not be made: ";
    switch (access.entryAt(target)) {
        case files::Entry::None: return AtBackupName::Free;
        case files::Entry::Link: return AtBackupName::Replaceable;
        case files::Entry::File: break;
        default: unchanged(fails + "something that is not a file is in its place");
    }
    std::unique_ptr<files::OpenFile> file;
    Status s = access.open(target, files::Role::Read, file);
    if (s.fault == Fault::NotFound) return AtBackupName::Free;
    if (!s.ok()) unchanged(fails + s.reason);
    files::Info info;
    if (s = file->info(info); !s.ok()) unchanged(fails + s.reason);
    if (!info.regular) unchanged(fails + "something that is not a file is in its place");
    // The career itself under a second name (a hard link) holds no copy.
    if (info.sameFileAs(career.fileInfo())) return AtBackupName::SecondName;
    if (info.size != career.bytes().size()) return AtBackupName::Kept;
    std::vector<std::uint8_t> bytes;
    if (s = readWholeFile(*file, info.size, layout::kMostCareerBytes, bytes); !s.ok()) unchanged(fails + s.reason);
    return bytes == career.bytes() ? AtBackupName::AlreadyMade : AtBackupName::Kept;
}

// The career is still the version the run read (under its name, or one
// that differs from it only in letter case, as a rename by hand may leave
// it), or still not there. Returns the name it stands under now.
std::string stillAsRead(FolderLookups& folder, const CareerFile& career) {
    std::string name = career.diskName();
    if (!career.exists()) {
        if (folder.files().entryAt(name) != files::Entry::None) {
            unchanged(name + " has been put in the folder since this run began");
        }
        return name;
    }
    if (folder.files().entryAt(name) == files::Entry::None) {
        // Gone since it was looked up: perhaps renamed to another case, which
        // only a listing of the folder as it is now can tell.
        if (const std::optional<std::string> found = FolderLookups(folder.files()).find(career.name())) {
            name = *found;
        }
    }
    std::unique_ptr<files::OpenFile> file;
    files::Info now;
    if (!folder.files().open(name, files::Role::Read, file).ok() || !file->info(now).ok() ||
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
bool removeKeptCopy(FolderLookups& folder, const std::string& kept) {
    return folder.remove(kept).ok() && folder.files().flushFolder().ok();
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

// The record as the folder will stand after a transfer: `made`, the new
// backup, first, an older one under the name it is to be kept as.
std::vector<BackupEntry> transferRecord(const std::vector<BackupEntry>& earlier, AtBackupName atBackup,
                                        const BackupEntry& made, const std::string& plainKept) {
    std::vector<BackupEntry> backups{made};
    for (const BackupEntry& e : earlier) {
        if (e.kept != 0) {
            backups.push_back(e);
        } else if (atBackup == AtBackupName::AlreadyMade) {
            backups.front().info = e.info;
        } else if (atBackup == AtBackupName::Kept) {
            backups.push_back(e);
            backups.back().name = plainKept;
            backups.back().kept = keptNumberOf(plainKept, made.name);
        }
    }
    return backups;
}

// The older backup may be the only copy of a career as it was before an
// earlier run: kept under the next free name, never over a file, and on
// disk before anything else changes. A name taken meanwhile was passed
// over: the record, which has it as `plainKept`, is written again to say so.
void keepEarlierBackup(FolderLookups& folder, const std::string& stem, const std::string& target,
                       const std::string& plainKept, const std::string& recordName, std::vector<BackupEntry>& backups,
                       std::unique_ptr<WholeFile>& record) {
    std::string kept;
    Status s = keepAsNextFree(folder, target, target, kept);
    if (s.ok()) s = folder.files().flushFolder();
    if (!s.ok()) {
        unchanged(target + " could not be kept" + (kept.empty() ? "" : " as " + kept) + ": " + reasonOf(s));
    }
    if (kept == plainKept) return;
    for (BackupEntry& e : backups) {
        if (e.name != plainKept) continue;
        e.name = kept;
        e.kept = keptNumberOf(kept, target);
    }
    record = std::make_unique<WholeFile>(folder, stem);
    writeRecord(*record, recordName, backups);
}

// Only a whole copy ever stands under the backup's name; the career's
// second name there goes first.
void putCopyInPlace(FolderLookups& folder, WholeFile& copy, AtBackupName atBackup, const std::string& target,
                    const CareerFile& career) {
    if (atBackup == AtBackupName::SecondName) {
        if (const Status s = folder.remove(target); !s.ok() && s.fault != Fault::NotFound) {
            unchanged(target + " could not be made: " + s.reason);
        }
    }
    if (const Status s = copy.rename(target, AtName::Replacing); !s.ok()) {
        // A system that lets go of a removed name only once every handle
        // of the file is closed has it gone by the next run.
        if (atBackup == AtBackupName::SecondName) {
            unchanged(target + " could not be made: it was a second name of " + career.diskName() +
                      ", which goes only when this run ends: start the program again");
        }
        unchanged(target + " could not be made: " + reasonOf(s));
    }
}

std::string commitTransfer(FolderLookups& folder, const CareerSlot& slot, const CareerFile& career,
                           const std::string& careerName, const std::vector<std::uint8_t>& image) {
    files::FileAccess& access = folder.files();
    const std::string stem = temporaryStem(slot.backupName());
    const std::string target = folder.find(slot.backupName()).value_or(slot.backupName());
    const std::string recordName = folder.find(slot.recordName()).value_or(slot.recordName());
    const AtBackupName atBackup = lookAtEarlierBackup(access, career, target);
    const std::vector<BackupEntry> earlier = findBackups(folder, slot);

    WholeFile next(folder, stem);
    writeImage(next, career, image);
    WholeFile copy(folder, stem);
    if (atBackup != AtBackupName::AlreadyMade) {
        if (const Status s = copy.write(career.bytes()); !s.ok())
            unchanged(target + " could not be made: " + reasonOf(s));
    }

    BackupEntry made;
    made.name = target;
    made.change = Change::Transfer;
    made.when = secondsSince1970(next.info());
    made.hash = bytesHash(career.bytes());
    if (atBackup != AtBackupName::AlreadyMade) made.info = copy.info();
    const std::string plainKept = atBackup == AtBackupName::Kept ? firstFreeKeptName(folder, target) : std::string();
    std::vector<BackupEntry> backups = transferRecord(earlier, atBackup, made, plainKept);
    auto record = std::make_unique<WholeFile>(folder, stem);
    writeRecord(*record, recordName, backups);

    if (atBackup == AtBackupName::Kept) {
        keepEarlierBackup(folder, stem, target, plainKept, recordName, backups, record);
    }
    if (atBackup != AtBackupName::AlreadyMade) putCopyInPlace(folder, copy, atBackup, target, career);
    if (const Status s = record->rename(recordName, AtName::Replacing); !s.ok()) {
        unchanged(recordName + " could not be made: " + reasonOf(s), target);
    }
    // The backup is on disk before the career is replaced (one there
    // already, equal to the career, is on disk as it is).
    if (atBackup != AtBackupName::AlreadyMade) {
        if (const Status s = access.flushFolder(); !s.ok()) {
            unchanged(target + " could not be written to disk: " + reasonOf(s), target);
        }
    }
    const CommitResult result = next.commit(careerName, AtName::Replacing);
    if (!result.renamed.ok())
        unchanged(career.diskName() + " could not be replaced: " + reasonOf(result.renamed), target);
    if (!result.flushed.ok()) {
        throw CommitFailed("the folder could not be written to disk: " + reasonOf(result.flushed), true, target);
    }
    return target;
}

std::string commitRestore(FolderLookups& folder, const CareerSlot& slot, const CareerFile& career,
                          const std::string& careerName, const std::vector<std::uint8_t>& image) {
    const std::string stem = temporaryStem(slot.backupName());
    const std::string backupName = folder.find(slot.backupName()).value_or(slot.backupName());
    const std::string recordName = folder.find(slot.recordName()).value_or(slot.recordName());
    std::vector<BackupEntry> backups = findBackups(folder, slot);

    WholeFile next(folder, stem);
    writeImage(next, career, image);
    std::string kept;
    WholeFile keep(folder, stem);
    WholeFile record(folder, stem);
    if (career.exists()) {
        if (const Status s = keep.write(career.bytes(), &career.fileInfo()); !s.ok()) {
            unchanged(firstFreeKeptName(folder, backupName) + " could not be made: " + reasonOf(s));
        }
        BackupEntry made;
        made.name = firstFreeKeptName(folder, backupName);
        made.kept = keptNumberOf(made.name, backupName);
        made.info = keep.info();
        made.change = Change::Restore;
        made.when = secondsSince1970(next.info());
        made.hash = bytesHash(career.bytes());
        backups.insert(backups.begin(), made);
        writeRecord(record, recordName, backups);

        const CommitResult result = keep.commitAsKept(backupName, kept);
        if (!result.renamed.ok()) {
            unchanged((kept.empty() ? firstFreeKeptName(folder, backupName) : kept) +
                      " could not be made: " + reasonOf(result.renamed));
        }
        if (!result.flushed.ok()) {
            // Not known to be on disk: the career is not replaced, and the
            // copy goes again, so a second try keeps no second copy.
            const bool gone = removeKeptCopy(folder, kept);
            unchanged(kept + " could not be written to disk: " + reasonOf(result.flushed), gone ? "" : kept);
        }
        if (kept != made.name) {
            // A name taken meanwhile was passed over: the record says so.
            backups.front().name = kept;
            backups.front().kept = keptNumberOf(kept, backupName);
            (void)record.write(backupRecord(backups), nullptr, Flush::Later);
        }
    }
    const CommitResult result = next.commit(careerName, career.exists() ? AtName::Replacing : AtName::NewFile);
    if (!result.renamed.ok()) {
        const bool gone = kept.empty() || removeKeptCopy(folder, kept);
        unchanged(career.diskName() + " could not be replaced: " + reasonOf(result.renamed), gone ? "" : kept);
    }
    // Named only once the career is replaced: a restore that fails before
    // leaves the record as it was.
    if (!kept.empty()) (void)record.rename(recordName, AtName::Replacing);
    if (!result.flushed.ok()) {
        throw CommitFailed("the folder could not be written to disk: " + reasonOf(result.flushed), true, kept);
    }
    return kept;
}

}  // namespace

std::string commitCareer(FolderLookups& folder, const WriteStepGuard& writeSteps, const CareerSlot& slot,
                         const CareerFile& career, const std::vector<std::uint8_t>& image, KeepAs keep) {
    // Ctrl+C or a hang-up in the middle would leave a backup kept and the
    // career not yet replaced: the commit is one write step.
    WriteStep step(writeSteps);
    // What a run that died before its rename left behind: no other run
    // writes one while this one holds the slot's lock.
    removeStaleTemporaries(folder, temporaryStem(slot.backupName()));
    const std::string name = stillAsRead(folder, career);
    return keep == KeepAs::Backup ? commitTransfer(folder, slot, career, name, image)
                                  : commitRestore(folder, slot, career, name, image);
}
