// Positioned byte access to one file of the current folder: a career save
// file, or a backup of one.
//
// Names are looked up without regard to letter case (the transfer program
// forms CAREER05.SVE for the simulator's Career05.sve), and only ever inside
// the current folder: a name with a path in it names no file. A name that
// names no file opens as an empty file that reads 0 everywhere; nothing is
// created on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "career_layout.h"
#include "file_access.h"

// True when `name` is a bare file name: no folder, drive or parent part.
bool isPlainFileName(const std::string& name);

// The name under which `name` exists in the current folder, matched without
// regard to letter case (an exact match wins); nothing when there is none or
// the name is not a plain file name. A name that is there as spelled costs
// no listing of the folder; one that is not costs one.
std::optional<std::string> findInFolder(const std::string& name);

// Two names alike but for the case of their ASCII letters.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// While one lives, the lookups of the current folder share one listing of
// it, read at the first lookup, so that lookups made together (the slots of
// the scan, the files of a pair of careers) list a large folder once, not
// once a name. For lookups made before the folder changes: what it deletes
// through deleteFile is kept up to date, no other change is seen. Never
// across a wait for the player, who may change the folder meanwhile.
class FolderLookups {
public:
    FolderLookups();
    ~FolderLookups();
    FolderLookups(const FolderLookups&) = delete;
    FolderLookups& operator=(const FolderLookups&) = delete;
};

// True when `name` in the current folder is a file (not a folder or worse).
bool isRegularFile(const std::string& name);

// Deletes a file of the current folder; false when it could not be deleted.
bool deleteFile(const std::string& name);

// One career file (or a backup) read whole at open, for positioned byte
// access. A file is opened for the role it plays: for reading (the listing,
// the validation, the old career), or for reading and writing (a write step
// of the new career). Either way it is checked to be a plain file before a
// byte of it is read.
class CareerFile {
public:
    // For reading only. Never reports a missing file; fails (PlatformError)
    // only when a file that is there cannot be opened or read, or is not a
    // file (a folder, a named pipe, a device).
    static CareerFile open(const std::string& name);
    // As open(), for a file the run has already found to be a career: one
    // that is no longer there fails (PlatformError) instead of reading as
    // zeros, which would otherwise be carried into the new career.
    static CareerFile openPresent(const std::string& name);
    // As open(), but what cannot be read (not a file, no permission, a
    // failed read) gives nothing instead of a failure, as a missing file does.
    static std::optional<CareerFile> openReadable(const std::string& name);
    // As open(), for a career that must be the one file its name stands for:
    // a name that two files of the folder answer to (they differ only in
    // letter case) fails with a line naming both.
    static CareerFile openSole(const std::string& name);
    // For reading and writing: the file must be there.
    static CareerFile openForWriting(const std::string& name);

    CareerFile(CareerFile&& other) noexcept;
    CareerFile& operator=(CareerFile&& other) noexcept;
    CareerFile(const CareerFile&) = delete;
    CareerFile& operator=(const CareerFile&) = delete;
    ~CareerFile();

    // The same file opened anew for reading and writing, under the name it
    // was found by (or the one it has been renamed to that differs from it
    // only in letter case), without a lookup and without reading it again:
    // its bytes are these. Fails (PlatformError) when that name now stands
    // for another file (one put in its place since) or for no file at all.
    CareerFile reopenForWriting() const;
    // flush() through a handle opened anew for writing, checked as by
    // reopenForWriting() and reading nothing: for a file kept open only for
    // reading, such as the new career between its write steps.
    void flushAgain() const;
    // An exclusive lock on the file for as long as this stays open; fails
    // (PlatformError) at once when another run of the program holds it.
    void lock();
    // Every write made to the file so far, through any handle, is on disk
    // afterwards; fails (PlatformError) when the system cannot say so.
    void flush();
    // Fails (PlatformError) when the system reports a failure on closing a
    // file that was written to; a read-only file closes silently.
    void close();

    bool exists() const { return exists_; }
    // A write can reach the disk: the file is open for writing.
    bool writable() const { return exists_ && writable_ && file_ != nullptr; }
    // Both are one file (two names of it, or one name twice).
    bool sameFileAs(const CareerFile& other) const;
    // Which file it is (nothing much for a file that is not there).
    const files::Info& fileInfo() const { return info_; }
    std::size_t size() const { return bytes_.size(); }
    // The name as asked, and as found on disk.
    const std::string& name() const { return name_; }
    const std::string& diskName() const { return diskName_; }

    // Bytes at or past the end read as 0.
    std::uint8_t readByte(layout::Offset offset) const;
    std::uint16_t readWord(layout::Offset offset) const;  // little-endian
    // Up to the first 0 byte, at most `maxLength` bytes.
    std::string readText(layout::Offset offset, std::size_t maxLength) const;
    // The first byte always (even 0), then up to 19 more up to the first 0.
    std::string readPilotName(layout::Offset offset) const;

    void writeByte(layout::Offset offset, std::uint8_t value);
    // One write of a run of bytes, read back from disk and compared. Refuses
    // to reach past the end of the file: a career never grows.
    void writeBytes(layout::Offset offset, const std::vector<std::uint8_t>& bytes);

    // The whole content as read at open, with the writes since.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    CareerFile() = default;
    static CareerFile openFound(const std::string& name, const std::string& diskName, files::Role role);
    // Opens diskName_ for `role` and checks that it is a file; false when
    // nothing of that name is there.
    bool attach(files::Role role);
    [[noreturn]] void fail(const std::string& what) const;

    std::string name_;
    std::string diskName_;
    std::unique_ptr<files::OpenFile> file_;
    files::Info info_;
    bool exists_ = false;
    bool writable_ = false;
    bool written_ = false;
    std::vector<std::uint8_t> bytes_;
};

// Writes to the target, from `targetOffset` on, the `count` bytes the source
// holds from `sourceOffset` on; source bytes past its end are written as 0.
void copyBytes(const CareerFile& source, layout::Offset sourceOffset, CareerFile& target,
               layout::Offset targetOffset, layout::Offset count);

// The backup of a career before anything is done with it.
enum class BackupResult {
    Made,      // the backup holds the career's bytes, checked and on disk
    NoSource,  // the career has no file: nothing to back up
};
// Copies the career, as read when it was opened, to `backupName` and
// verifies the copy. The copy is written under a temporary name, flushed to
// disk and only then renamed to the backup's name, so that name never holds
// anything but a whole copy. An older backup whose bytes differ is first
// kept as backupName.1, .2, ... (a name taken meanwhile is skipped, never
// replaced); one with the same bytes is the backup already, unless it is
// the career itself under a second name. A link at the backup's name is
// replaced, never followed. Fails (PlatformError naming the file and the
// reason) when the backup cannot be made in full.
BackupResult makeVerifiedBackup(const CareerFile& career, const std::string& backupName);
// The same for the career file of that name, opened for reading.
BackupResult makeVerifiedBackup(const std::string& sourceName, const std::string& backupName);

// The name a backup's copy is written under until it is whole: one that no
// career, backup or kept backup can have.
std::string temporaryBackupName(const std::string& backupName);

// How putWholeFile puts a file in place.
enum class PutAs {
    Replacing,  // over whatever stands at the name (a link is replaced, never followed)
    NewFile,    // only at a free name
};
// Puts `bytes` in place as the file `target` of the current folder, so that
// the name holds, at every instant, what it held before or all of `bytes`:
// they are written whole under `temp` (a file an earlier run left there is
// removed first), read back and compared, flushed to disk, renamed to
// `target`, and the folder is flushed. Fails (PlatformError: `target`, then
// `failure`, e.g. " could not be made", and the reason) with `temp` removed.
void putWholeFile(const std::vector<std::uint8_t>& bytes, const std::string& temp, const std::string& target,
                  PutAs as, const std::string& failure);
