// Positioned byte access to one file of the current folder: a career save
// file, or a backup of one.
//
// Names are looked up as folder_lookups.h does. A name that names no file
// opens as an empty file that reads 0 everywhere; nothing is created on
// disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "career_layout.h"
#include "file_access.h"
#include "folder_lookups.h"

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
    // As open(), for a career that must be the one file its name stands for:
    // a name that two files of the folder answer to (they differ only in
    // letter case, or a folder that ignores case lists them alike) fails
    // with a line naming them.
    // `beforeRead`, when given, is called once the file is open and known
    // to be a file, before a byte of it is read: where a run takes its lock
    // on the career, so that what it reads is never another run's half-done
    // change.
    static CareerFile openSole(const std::string& name, const std::function<void(CareerFile&)>& beforeRead = {});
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
    void flushThroughNewHandle() const;
    // An exclusive lock on the file for as long as this stays open; fails
    // (PlatformError) at once when another run of the program holds it, or
    // a shared one (the line then says the career is being read, and this
    // handle keeps a shared lock until it is closed).
    void lock();
    // A shared lock on the file for as long as this stays open: runs that
    // only read a career may hold it together. Fails (PlatformError) at once
    // when another run holds the exclusive lock, that is, is changing it.
    void lockShared();
    // This run holds the exclusive lock of the file.
    bool holdsLock() const { return locked_; }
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
    static CareerFile openFound(const std::string& name, const std::string& diskName, files::Role role,
                                const std::function<void(CareerFile&)>& beforeRead = {});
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
    bool locked_ = false;
    std::vector<std::uint8_t> bytes_;
};

// Writes to the target, from `targetOffset` on, the `count` bytes the source
// holds from `sourceOffset` on; source bytes past its end are written as 0.
void copyBytes(const CareerFile& source, layout::Offset sourceOffset, CareerFile& target, layout::Offset targetOffset,
               layout::Offset count);
