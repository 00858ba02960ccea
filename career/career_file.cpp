#include "career_file.h"

#include <algorithm>

#include "platform_error.h"
#include "stored_text.h"
#include "whole_file.h"

namespace {

using files::Fault;
using files::Status;

}  // namespace

CareerFile CareerFile::openFound(files::FileAccess& access, const std::string& name, const std::string& diskName,
                                 const std::function<void(CareerFile&)>& beforeRead) {
    CareerFile f;
    f.name_ = name;
    f.diskName_ = diskName;
    std::unique_ptr<files::OpenFile> file;
    const Status opened = access.open(diskName, files::Role::Read, file);
    if (!opened.ok()) {
        if (opened.fault == Fault::NotFound) return f;  // gone since it was looked up: as missing
        const files::Entry entry = access.entryAt(diskName);
        if (entry == files::Entry::Folder || entry == files::Entry::Other) {
            throw PlatformError(diskName + " could not be opened: it is not a file");
        }
        throw PlatformError(diskName + " could not be opened: " + opened.reason);
    }
    // Nothing is read from a folder, a named pipe or a device.
    if (const Status s = file->info(f.info_); !s.ok())
        throw PlatformError(diskName + " could not be opened: " + s.reason);
    if (!f.info_.regular) throw PlatformError(diskName + " could not be opened: it is not a file");
    f.exists_ = true;
    if (beforeRead) {
        beforeRead(f);
        // Replaced by a rename between the opening and the lock, the file
        // open here is no longer the career: nothing of it is read.
        std::unique_ptr<files::OpenFile> again;
        files::Info there;
        if (!access.open(diskName, files::Role::Read, again).ok() || !again->info(there).ok() ||
            !there.sameFileAs(f.info_)) {
            throw PlatformError(diskName + " has been replaced since this run opened it: start the run again");
        }
    }
    if (f.info_.size > layout::kMostCareerBytes) {
        f.tooLarge_ = true;
    } else if (const Status s = readWholeFile(*file, f.info_.size, layout::kMostCareerBytes, f.bytes_); !s.ok()) {
        throw PlatformError(diskName + " could not be read: " + s.reason);
    } else if (f.bytes_.size() > layout::kMostCareerBytes) {
        f.tooLarge_ = true;  // it grew past any career's size as it was read
        f.bytes_.clear();
    }
    (void)file->close();  // only read: nothing to report on closing
    return f;
}

CareerFile CareerFile::open(FolderLookups& folder, const std::string& name) {
    const std::optional<std::string> found = folder.find(name);
    if (!found) {
        CareerFile f;  // names no file: reads as an empty file
        f.name_ = name;
        f.diskName_ = name;
        return f;
    }
    return openFound(folder.files(), name, *found);
}

CareerFile CareerFile::openPresent(FolderLookups& folder, const std::string& name) {
    CareerFile f = open(folder, name);
    if (!f.exists()) throw PlatformError(f.diskName() + " could not be read: the file is not there");
    return f;
}

CareerFile CareerFile::openSole(FolderLookups& folder, const std::string& name,
                                const std::function<void(CareerFile&)>& beforeRead) {
    const std::vector<std::string> found = folder.namesIgnoringCase(name);
    if (found.size() > 1) {
        // A folder that ignores case may still hold two entries that its
        // listing spells alike (made where case counted): one name then
        // stands for two files, and opening it reaches only one of them.
        if (found[0] == found[1]) {
            throw PlatformError(found[0] + " is one name for two files of this folder: keep one of them");
        }
        throw PlatformError(found[0] + " and " + found[1] +
                            " are two files whose names differ only in letter case: keep one of them");
    }
    if (found.empty()) return open(folder, name);
    return openFound(folder.files(), name, found[0], beforeRead);
}

bool CareerFile::sameFileAs(const CareerFile& other) const {
    return exists_ && other.exists_ && info_.sameFileAs(other.info_);
}

void CareerFile::fail(const std::string& what) const { throw PlatformError(diskName_ + " " + what); }

std::uint8_t CareerFile::readByte(layout::Offset offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }

std::uint16_t CareerFile::readWord(layout::Offset offset) const {
    return static_cast<std::uint16_t>(readByte(offset) | (readByte(offset + 1) << 8));
}

std::string CareerFile::readText(layout::Offset offset, std::size_t maxLength) const {
    return readStoredText(*this, offset, maxLength);
}

std::string CareerFile::readPilotName(layout::Offset offset) const { return readStoredPilotName(*this, offset); }

void CareerFile::writeByte(layout::Offset offset, std::uint8_t value) {
    writeBytes(offset, std::vector<std::uint8_t>{value});
}

void CareerFile::writeBytes(layout::Offset offset, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    if (!exists_) fail("could not be written: the file is not there");
    if (static_cast<std::uint64_t>(offset) + bytes.size() > bytes_.size()) {
        fail("could not be written: the file is too short to be a career");
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
}

void copyBytes(const CareerFile& source, layout::Offset sourceOffset, CareerFile& target, layout::Offset targetOffset,
               layout::Offset count) {
    std::vector<std::uint8_t> run(count);
    for (layout::Offset i = 0; i < count; ++i) run[i] = source.readByte(sourceOffset + i);
    target.writeBytes(targetOffset, run);
}
