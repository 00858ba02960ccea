#include "career_file.h"

#include <algorithm>

#include "platform_error.h"
#include "stored_text.h"
#include "whole_file.h"

namespace {

using files::Fault;
using files::Status;

}  // namespace

bool CareerFile::attach(files::Role role) {
    const bool forWriting = role != files::Role::Read;
    const std::string failure = forWriting ? " could not be written: " : " could not be opened: ";
    const Status opened = files::fileAccess().open(diskName_, role, file_);
    if (!opened.ok()) {
        if (opened.fault == Fault::NotFound) return false;
        // A folder cannot be opened for writing at all: say what it is.
        const files::Entry entry = files::fileAccess().entryAt(diskName_);
        if (entry == files::Entry::Folder || entry == files::Entry::Other) {
            throw PlatformError(diskName_ + failure + "it is not a file");
        }
        throw PlatformError(diskName_ + failure + opened.reason);
    }
    // Nothing is read from a folder, a named pipe or a device.
    if (const Status s = file_->info(info_); !s.ok()) throw PlatformError(diskName_ + failure + s.reason);
    if (!info_.regular) throw PlatformError(diskName_ + failure + "it is not a file");
    exists_ = true;
    writable_ = forWriting;
    return true;
}

CareerFile CareerFile::openFound(const std::string& name, const std::string& diskName, files::Role role,
                                 const std::function<void(CareerFile&)>& beforeRead) {
    CareerFile f;
    f.name_ = name;
    f.diskName_ = diskName;
    if (!f.attach(role)) {
        if (role != files::Role::Read) throw PlatformError(diskName + " could not be written: the file is not there");
        return f;  // gone since it was looked up: as missing
    }
    if (beforeRead) beforeRead(f);
    if (const Status s = readWholeFile(*f.file_, f.info_.size, f.bytes_); !s.ok()) {
        throw PlatformError(diskName + " could not be read: " + s.reason);
    }
    return f;
}

CareerFile CareerFile::open(const std::string& name) {
    const std::optional<std::string> found = findInFolder(name);
    if (!found) {
        CareerFile f;  // names no file: reads as an empty file
        f.name_ = name;
        f.diskName_ = name;
        return f;
    }
    return openFound(name, *found, files::Role::Read);
}

CareerFile CareerFile::openPresent(const std::string& name) {
    CareerFile f = open(name);
    if (!f.exists()) throw PlatformError(f.diskName() + " could not be read: the file is not there");
    return f;
}

CareerFile CareerFile::openSole(const std::string& name, const std::function<void(CareerFile&)>& beforeRead) {
    const std::vector<std::string> found = namesIgnoringCase(name);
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
    if (found.empty()) return open(name);
    return openFound(name, found[0], files::Role::Read, beforeRead);
}

CareerFile CareerFile::openForWriting(const std::string& name) {
    const std::optional<std::string> found = findInFolder(name);
    return openFound(name, found.value_or(name), files::Role::ReadWrite);
}

CareerFile CareerFile::reopenForWriting() const {
    if (!exists_) throw PlatformError(diskName_ + " could not be written: the file is not there");
    CareerFile f;
    f.name_ = name_;
    f.diskName_ = diskName_;
    // By the name it was found by, without a lookup; and nothing is read
    // again: the run holds the bytes, and a write step only writes.
    if (!f.attach(files::Role::ReadWrite)) {
        // Renamed meanwhile to another case of its name, it is found as the
        // name was at first (and below checked to be the same file).
        const std::optional<std::string> found = findInFolder(name_);
        bool attached = false;
        if (found && *found != diskName_) {
            f.diskName_ = *found;
            attached = f.attach(files::Role::ReadWrite);
        }
        if (!attached) throw PlatformError(diskName_ + " could not be written: the file is not there");
    }
    // The name was looked up once, and that file was backed up and checked:
    // another file put in its place since is not written.
    if (!f.info_.sameFileAs(info_)) {
        throw PlatformError(f.diskName_ + " could not be written: another file has been put in its place");
    }
    f.bytes_ = bytes_;
    return f;
}

void CareerFile::flushThroughNewHandle() const {
    if (!exists_) throw PlatformError(diskName_ + " could not be written to disk: the file is not there");
    std::unique_ptr<files::OpenFile> file;
    Status s = files::fileAccess().open(diskName_, files::Role::ReadWrite, file);
    files::Info info;
    if (s.ok()) s = file->info(info);
    if (s.ok() && !info.sameFileAs(info_)) s = {Fault::Other, "another file has been put in its place"};
    if (s.ok()) s = file->flush();
    if (s.ok()) s = file->close();
    if (!s.ok()) fail("could not be written to disk: " + s.reason);
}

CareerFile::CareerFile(CareerFile&& other) noexcept { *this = std::move(other); }

CareerFile& CareerFile::operator=(CareerFile&& other) noexcept {
    if (this != &other) {
        file_.reset();
        name_ = std::move(other.name_);
        diskName_ = std::move(other.diskName_);
        file_ = std::move(other.file_);
        info_ = other.info_;
        exists_ = other.exists_;
        writable_ = other.writable_;
        written_ = other.written_;
        locked_ = other.locked_;
        other.locked_ = false;  // the lock went with the handle
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

CareerFile::~CareerFile() = default;  // the handle closes with file_

void CareerFile::lock() {
    if (file_ == nullptr) return;
    const Status s = file_->lock();
    if (s.fault == Fault::Held) {
        // A shared lock that can still be had means the other runs only read
        // the career (a transfer's old career), and the line says so. The
        // handle that holds it closes with the run this failure ends.
        const bool onlyRead = file_->lockShared().ok();
        throw PlatformError(diskName_ + (onlyRead ? " is being read" : " is being changed") +
                            " by another run of the program");
    }
    if (!s.ok()) throw PlatformError(diskName_ + " could not be locked: " + s.reason);
    locked_ = true;
}

void CareerFile::lockShared() {
    if (file_ == nullptr) return;
    const Status s = file_->lockShared();
    if (s.fault == Fault::Held) throw PlatformError(diskName_ + " is being changed by another run of the program");
    if (!s.ok()) throw PlatformError(diskName_ + " could not be locked: " + s.reason);
}

void CareerFile::flush() {
    if (file_ == nullptr) return;
    if (const Status s = file_->flush(); !s.ok()) fail("could not be written to disk: " + s.reason);
}

void CareerFile::close() {
    if (file_ == nullptr) return;
    const Status s = file_->close();
    file_.reset();
    locked_ = false;
    // A system may report a write it could not keep only here.
    if (!s.ok() && written_) fail("could not be written: " + s.reason);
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
    if (!exists_ || file_ == nullptr) fail("could not be written: the file is not there");
    if (!writable_) fail("could not be written: it was opened for reading only");
    // Nor past the end of the file as it is now, when it was opened again
    // for this step without being read.
    const std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), info_.size);
    if (static_cast<std::uint64_t>(offset) + bytes.size() > end) {
        fail("could not be written: the file is too short to be a career");
    }
    written_ = true;
    if (const Status s = file_->writeAt(offset, bytes.data(), bytes.size()); !s.ok()) {
        fail("could not be written: " + s.reason);
    }
    // Read the run back from the file: a write the disk did not keep must
    // not pass for a success.
    std::vector<std::uint8_t> back(bytes.size());
    std::size_t got = 0;
    if (const Status s = file_->readAt(offset, back.data(), back.size(), got); !s.ok()) {
        fail("could not be read back after a write: " + s.reason);
    }
    if (got != back.size() || back != bytes) fail("did not keep what was written to it");
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
}

void copyBytes(const CareerFile& source, layout::Offset sourceOffset, CareerFile& target, layout::Offset targetOffset,
               layout::Offset count) {
    std::vector<std::uint8_t> run(count);
    for (layout::Offset i = 0; i < count; ++i) run[i] = source.readByte(sourceOffset + i);
    target.writeBytes(targetOffset, run);
}
