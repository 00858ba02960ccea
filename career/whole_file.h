// Whole files put in place so that a name holds, at every instant, what it
// held before or all of the new bytes, in the manner of a lock file: the
// bytes are written under a temporary name made new for this run, read back
// and compared, flushed to disk and closed; the temporary is then committed
// by a rename and a flush of the folder, or, when it goes out of scope
// uncommitted, removed.
//
// A temporary is named after a stem ("Backup05"): stem + ".tmp", or, when
// that name is taken, stem + ".1.tmp", ".2.tmp", ... A name of that form is
// never a career, a backup or a kept backup. Each run writes only the
// temporaries it made new; one that a run which died left behind is removed
// (removeStaleTemporaries) only by a run that holds the career's exclusive
// lock, when no other run can be writing one for that career.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_access.h"
#include "folder_lookups.h"

// The reason of a failed call as a line says it: a folder that may not be
// written is said to be read-only, whatever the name the call was about.
std::string reasonOf(const files::Status& status);

// Reads a whole open file of `size` bytes (or more, should it have grown),
// but never more than `most` + 1 bytes: a file that has grown past `most`
// shows as more than `most` bytes, not read to its end.
files::Status readWholeFile(files::OpenFile& file, std::uint64_t size, std::uint64_t most,
                            std::vector<std::uint8_t>& bytes);

// The stem of the temporaries of a file: its name without ".sve".
std::string temporaryStem(const std::string& name);
// True when `name` is a temporary of `stem` in any spelling: stem + ".tmp"
// or stem + ".N.tmp" for a number N, letter case aside.
bool isTemporaryOf(const std::string& name, const std::string& stem);
// Removes every temporary of `stem` in the folder. Only for a run that
// holds the exclusive lock of the career they belong to.
void removeStaleTemporaries(FolderLookups& folder, const std::string& stem);

// How a whole file takes its name.
enum class AtName {
    Replacing,  // over whatever stands at the name (a link is replaced, never followed)
    NewFile,    // only at a free name
};

// What came of a commit: the rename, then the folder's flush. When the
// rename failed, the name holds what it held; when only the flush did, the
// name holds the new bytes, but the system could not say that the folder's
// change is on disk.
struct CommitResult {
    files::Status renamed;
    files::Status flushed;
    bool ok() const { return renamed.ok() && flushed.ok(); }
};

// Whether a whole file is flushed to disk before its rename: every file
// that holds a career is; one that only helps (the record of the backups,
// which a restore does without) need not be.
enum class Flush { ToDisk, Later };

// Made, renamed and removed through the listing it is given, which keeps
// every change; the caller keeps the listing for as long as the WholeFile.
class WholeFile {
public:
    WholeFile(FolderLookups& folder, std::string stem);
    ~WholeFile();  // an uncommitted temporary is removed
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Makes the temporary new and writes `bytes` whole into it, reads them
    // back and compares, gives it the owner, group and mode of
    // `ownerAndModeOf` when one is given (the file it is to replace), flushes
    // it (unless told it may wait) and closes it. On a failure nothing of it stays behind. Written again,
    // it replaces the earlier temporary with a new one.
    files::Status write(const std::vector<std::uint8_t>& bytes, const files::Info* ownerAndModeOf = nullptr,
                        Flush flush = Flush::ToDisk);
    // The temporary's name (empty before write()).
    const std::string& temporary() const { return temporary_; }
    // The temporary as written (its size and time), after write().
    const files::Info& info() const { return info_; }

    // Renames the written temporary to `target`, then flushes the folder.
    CommitResult commit(const std::string& target, AtName as);
    // Only the rename: the folder is flushed by the caller, once for
    // several renames.
    files::Status rename(const std::string& target, AtName as);
    // Renames it to the first free name `backupName` + ".K" (K = 1, 2, ...;
    // see keepAsNextFree), set in `kept`; then flushes the folder.
    CommitResult commitAsKept(const std::string& backupName, std::string& kept);

private:
    CommitResult committed(const files::Status& renamed);

    FolderLookups& folder_;
    std::string stem_;
    std::string temporary_;
    files::Info info_;
    bool written_ = false;
    bool committed_ = false;
};

// The first name `backupName` + ".K" (K = 1, 2, ...) that nothing in the
// folder takes, letter case aside.
std::string firstFreeKeptName(FolderLookups& folder, const std::string& backupName);
// Renames `from` to the first free `backupName` + ".K", never over a file:
// a name taken meanwhile is passed over. The name is set in `kept`; the
// folder is not flushed. Needs neither hard links nor a rename that refuses
// to replace from the file system (the file access checks that the name is
// free): the run holds the career's lock, and no other run keeps a backup
// of that career meanwhile.
files::Status keepAsNextFree(FolderLookups& folder, const std::string& from, const std::string& backupName,
                             std::string& kept);
