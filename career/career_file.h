// Positioned byte access to one file of the current folder: a career save
// file, or a backup of one.
//
// Names are looked up in the listing handed to the opening (folder_lookups.h).
// A name that names no file opens as an empty file that reads 0 everywhere;
// nothing is created on disk.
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

// One career file (or a backup) read whole at open, and closed again: no
// handle of it stays open, so that nothing is open under a name that a
// rename may replace. The file is checked to be a plain file before a byte
// of it is read, and one larger than any career can be is not read at all
// (it reads as empty: it is no career).
//
// Writes change the bytes in memory only, an image of the file: a career
// on disk changes only as a whole, when a run commits its image
// (career_commit.h).
class CareerFile {
public:
    // For reading only. Never reports a missing file; fails (PlatformError)
    // only when a file that is there cannot be opened or read, or is not a
    // file (a folder, a named pipe, a device).
    static CareerFile open(FolderLookups& folder, const std::string& name);
    // As open(), for a file the run has already found to be a career: one
    // that is no longer there fails (PlatformError) instead of reading as
    // zeros, which would otherwise be carried into the new career.
    static CareerFile openPresent(FolderLookups& folder, const std::string& name);
    // As open(), for a career that must be the one file its name stands for:
    // a name that two files of the folder answer to (they differ only in
    // letter case, or a folder that ignores case lists them alike) fails
    // with a line naming them.
    // `beforeRead`, when given, is called once the file is open and known
    // to be a file, before a byte of it is read: where a run takes the lock
    // of the career's slot. Then the name must still lead to the file
    // opened: one that another run replaced between the opening and the
    // lock fails at once (PlatformError), before a byte is read.
    static CareerFile openSole(FolderLookups& folder, const std::string& name,
                               const std::function<void(CareerFile&)>& beforeRead = {});

    // A copy holds the same bytes: no handle goes with it.
    CareerFile(const CareerFile&) = default;
    CareerFile& operator=(const CareerFile&) = default;
    CareerFile(CareerFile&&) noexcept = default;
    CareerFile& operator=(CareerFile&&) noexcept = default;
    ~CareerFile() = default;

    bool exists() const { return exists_; }
    // Larger than any career can be: nothing of it was read.
    bool tooLarge() const { return tooLarge_; }
    // Both are one file (two names of it, or one name twice).
    bool sameFileAs(const CareerFile& other) const;
    // Which file it is, and the version read (nothing much for a file that
    // is not there).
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

    // In memory. Refuses (PlatformError) to reach past the end of the file:
    // a career never grows.
    void writeByte(layout::Offset offset, std::uint8_t value);
    void writeBytes(layout::Offset offset, const std::vector<std::uint8_t>& bytes);

    // The whole content as read at open, with the writes since.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    CareerFile() = default;
    static CareerFile openFound(files::FileAccess& files, const std::string& name, const std::string& diskName,
                                const std::function<void(CareerFile&)>& beforeRead = {});
    [[noreturn]] void fail(const std::string& what) const;

    std::string name_;
    std::string diskName_;
    files::Info info_;
    bool exists_ = false;
    bool tooLarge_ = false;
    std::vector<std::uint8_t> bytes_;
};

// Writes to the target, from `targetOffset` on, the `count` bytes the source
// holds from `sourceOffset` on; source bytes past its end are written as 0.
void copyBytes(const CareerFile& source, layout::Offset sourceOffset, CareerFile& target, layout::Offset targetOffset,
               layout::Offset count);
