#include "backup.h"

#include <memory>
#include <vector>

#include "folder_lookups.h"
#include "platform_error.h"
#include "whole_file.h"
#include "write_step.h"

namespace {

using files::Fault;
using files::Status;

[[noreturn]] void backupFails(const std::string& target, const std::string& why) {
    throw PlatformError(target + " could not be made: " + why);
}

// What the backup's name holds now, as far as the backup is concerned.
enum class Standing { Free, Replaceable, SecondName, Kept, AlreadyMade };

// Looks at an earlier backup of the career: the same bytes in another file
// are the backup already; a link, or the career itself under a second name,
// holds no copy and is replaced; another file is kept.
Standing lookAtEarlierBackup(const CareerFile& career, const std::string& target) {
    files::FileAccess& access = files::fileAccess();
    switch (access.entryAt(target)) {
        case files::Entry::None: return Standing::Free;
        case files::Entry::Link: return Standing::Replaceable;
        case files::Entry::File: break;
        default: backupFails(target, "something that is not a file is in its place");
    }
    std::unique_ptr<files::OpenFile> file;
    Status s = access.open(target, files::Role::Read, file);
    if (s.fault == Fault::NotFound) return Standing::Free;
    if (!s.ok()) backupFails(target, s.reason);
    files::Info info;
    if (s = file->info(info); !s.ok()) backupFails(target, s.reason);
    if (!info.regular) backupFails(target, "something that is not a file is in its place");
    // The career itself under a second name (a hard link) holds no copy.
    if (info.sameFileAs(career.fileInfo())) return Standing::SecondName;
    std::vector<std::uint8_t> bytes;
    if (s = readWholeFile(*file, info.size, bytes); !s.ok()) backupFails(target, s.reason);
    return bytes == career.bytes() ? Standing::AlreadyMade : Standing::Kept;
}

}  // namespace

BackupResult makeVerifiedBackup(const CareerFile& career, const std::string& backupName) {
    if (!career.exists()) return BackupResult::NoSource;
    if (!isPlainFileName(backupName)) throw PlatformError(backupName + " could not be made: not a file name");
    files::FileAccess& access = files::fileAccess();

    // Ctrl+C or a hang-up in the middle would leave the backup's name empty
    // with the older backup already kept: the backup is one write step.
    WriteStep step;
    const std::string target = findInFolder(backupName).value_or(backupName);
    const std::string stem = temporaryStem(backupName);
    if (career.holdsLock()) removeStaleTemporaries(stem);
    const Standing standing = lookAtEarlierBackup(career, target);
    // The copy is made whole first: a copy that cannot be made (a full
    // disk) leaves every name of the folder as it was.
    WholeFile copy(stem);
    if (const Status s = copy.write(career.bytes()); !s.ok()) {
        // An equal backup stands whole all the same; only its time could not
        // be made the newest. Its name must be on disk, though: a run that
        // died between its rename and the folder's flush may have left it not.
        if (standing == Standing::AlreadyMade) {
            if (const Status f = access.flushFolder(); !f.ok()) backupFails(target, f.reason);
            return BackupResult::Made;
        }
        backupFails(target, reasonOf(s));
    }
    if (standing == Standing::Kept) {
        // The older backup may be the only copy of a career as it was before
        // an earlier run: kept under the next free name, never over a file.
        std::string kept;
        Status s = keepAsNextFree(target, target, kept);
        if (s.ok()) s = access.flushFolder();
        if (!s.ok()) {
            throw PlatformError(target + " could not be kept" + (kept.empty() ? "" : " as " + kept) + ": " +
                                reasonOf(s));
        }
    }
    // A second name of the career goes first: Windows renames over no name
    // of a file that is open, as the career is for the whole run.
    if (standing == Standing::SecondName) {
        if (const Status s = access.remove(target); !s.ok() && s.fault != Fault::NotFound)
            backupFails(target, s.reason);
    }
    // Only a whole copy on disk ever stands under the backup's name, and the
    // rename itself is on disk before the career is touched.
    const Placed placed = copy.commit(target, PutAs::Replacing);
    if (!placed.renamed.ok()) {
        // A system that lets go of a removed name only once every handle of
        // the file is closed (older Windows, wine) has it gone by the next run.
        if (standing == Standing::SecondName) {
            backupFails(target, "it was a second name of " + career.diskName() +
                                    ", which goes only when this run ends: start the program again");
        }
        backupFails(target, reasonOf(placed.renamed));
    }
    if (!placed.flushed.ok()) backupFails(target, reasonOf(placed.flushed));
    return BackupResult::Made;
}

BackupResult makeVerifiedBackup(const std::string& sourceName, const std::string& backupName) {
    CareerFile career = CareerFile::open(sourceName);
    career.lock();
    return makeVerifiedBackup(career, backupName);
}
