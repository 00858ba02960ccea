#include "career_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform_error.h"
#include "stored_text.h"
#include "write_step.h"

namespace fs = std::filesystem;

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

namespace {

using files::Fault;
using files::Status;

// Reads a whole open file; fails with the platform's reason. One read of
// the size the file has: a run opens its careers at every step, and growing
// a buffer piece by piece cost more than the work itself.
Status readWhole(files::OpenFile& file, std::uint64_t size, std::vector<std::uint8_t>& bytes) {
    bytes.assign(static_cast<std::size_t>(size), 0);
    std::size_t got = 0;
    if (Status s = file.readAt(0, bytes.data(), bytes.size(), got); !s.ok()) return s;
    bytes.resize(got);
    if (got < size) return {};
    // A file that grew since its size was taken: read on to its end.
    std::uint8_t buffer[4096];
    for (;;) {
        if (Status s = file.readAt(bytes.size(), buffer, sizeof buffer, got); !s.ok()) return s;
        if (got == 0) return {};
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

}  // namespace

bool isRegularFile(const std::string& name) {
    std::error_code ec;
    return isPlainFileName(name) && fs::is_regular_file(fs::path(name), ec);
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

namespace {

// The listing a batch of lookups shares (see FolderLookups), read when the
// first of them needs it.
struct LookupBatch {
    int depth = 0;
    std::optional<std::vector<std::string>> names;
};

LookupBatch& lookupBatch() {
    static LookupBatch batch;
    return batch;
}

// A folder that cannot be listed holds, for a lookup, what was read of it.
std::vector<std::string> listFolder() {
    std::vector<std::string> names;
    (void)files::fileAccess().listFolder(names);
    return names;
}

// The names in the current folder: the batch's listing while a batch
// lives, else one read for this lookup alone (into `own`).
const std::vector<std::string>& folderNames(std::vector<std::string>& own) {
    LookupBatch& batch = lookupBatch();
    if (batch.depth == 0) {
        own = listFolder();
        return own;
    }
    if (!batch.names) batch.names = listFolder();
    return *batch.names;
}

// True when the folder tells letter case apart, shown by a name that is
// there as spelled and not with the case of every letter turned. Once
// shown it holds for the run, which works in one folder.
bool folderTellsCaseApart(const std::string& present) {
    static bool shown = false;
    if (shown) return true;
    std::string turned = present;
    for (char& c : turned) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (turned == present) return false;  // no letter: nothing shown
    std::error_code ec;
    shown = !fs::exists(fs::path(turned), ec) && !ec;
    return shown;
}

// Every name in the folder that `name` matches without regard to case.
std::vector<std::string> allInFolder(const std::string& name) {
    std::vector<std::string> found;
    if (!isPlainFileName(name)) return found;
    std::vector<std::string> own;
    for (const std::string& entry : folderNames(own)) {
        if (sameIgnoringCase(entry, name)) found.push_back(entry);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The case-insensitive part of a lookup, from a listing.
std::optional<std::string> matchIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
    std::optional<std::string> found;
    for (const std::string& entry : names) {
        if (entry == name) return entry;
        if (!sameIgnoringCase(entry, name)) continue;
        // Several names that differ only in case: take the first in sorted
        // order, so the choice does not depend on the directory's order.
        if (!found || entry < *found) found = entry;
    }
    return found;
}

}  // namespace

std::optional<std::string> findInFolder(const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    // A batch answers from its listing: among the names it looks up, one at
    // least is not there as spelled (a slot without a career, a backup yet
    // to be made), so the folder is listed at its first lookup. The folder
    // does not change under a batch but by its own deletions, which it keeps.
    std::vector<std::string> own;
    if (lookupBatch().depth > 0) return matchIgnoringCase(folderNames(own), name);
    std::error_code ec;
    if (fs::exists(fs::path(name), ec)) {
        // The name as spelled is that file, unless the file system merely
        // matched it without regard to case: then look for the real name.
        // Listing a large folder costs more than the rest of a run, so it
        // is done only where the folder does not tell case apart.
        if (folderTellsCaseApart(name)) return name;
        std::optional<std::string> caseOnly;
        for (const std::string& entry : folderNames(own)) {
            if (entry == name) return entry;
            if (!caseOnly && sameIgnoringCase(entry, name)) caseOnly = entry;
        }
        return caseOnly ? caseOnly : std::optional<std::string>(name);
    }
    // Not there as spelled: only a listing can tell whether it is there in
    // another case.
    return matchIgnoringCase(folderNames(own), name);
}

FolderLookups::FolderLookups() { ++lookupBatch().depth; }

FolderLookups::~FolderLookups() {
    LookupBatch& batch = lookupBatch();
    if (--batch.depth == 0) batch.names.reset();
}

bool deleteFile(const std::string& name) {
    if (!isPlainFileName(name) || !files::fileAccess().remove(name).ok()) return false;
    LookupBatch& batch = lookupBatch();
    if (batch.names) std::erase(*batch.names, name);
    return true;
}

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

CareerFile CareerFile::openFound(const std::string& name, const std::string& diskName, files::Role role) {
    CareerFile f;
    f.name_ = name;
    f.diskName_ = diskName;
    if (!f.attach(role)) {
        if (role != files::Role::Read) throw PlatformError(diskName + " could not be written: the file is not there");
        return f;  // gone since it was looked up: as missing
    }
    if (const Status s = readWhole(*f.file_, f.info_.size, f.bytes_); !s.ok()) {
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

std::optional<CareerFile> CareerFile::openReadable(const std::string& name) {
    try {
        CareerFile f = open(name);
        if (f.exists()) return f;
    } catch (const PlatformError&) {
    }
    return std::nullopt;
}

CareerFile CareerFile::openSole(const std::string& name) {
    const std::vector<std::string> found = allInFolder(name);
    if (found.size() > 1) {
        throw PlatformError(found[0] + " and " + found[1] +
                            " are two files whose names differ only in letter case: keep one of them");
    }
    if (found.empty()) return open(name);
    return openFound(name, found[0], files::Role::Read);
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

void CareerFile::flushAgain() const {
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
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

CareerFile::~CareerFile() = default;  // the handle closes with file_

void CareerFile::lock() {
    if (file_ == nullptr) return;
    const Status s = file_->lock();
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
    // A system may report a write it could not keep only here.
    if (!s.ok() && written_) fail("could not be written: " + s.reason);
}

bool CareerFile::sameFileAs(const CareerFile& other) const {
    return exists_ && other.exists_ && info_.sameFileAs(other.info_);
}

void CareerFile::fail(const std::string& what) const { throw PlatformError(diskName_ + " " + what); }

std::uint8_t CareerFile::readByte(layout::Offset offset) const {
    return offset < bytes_.size() ? bytes_[offset] : 0;
}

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

void copyBytes(const CareerFile& source, layout::Offset sourceOffset, CareerFile& target,
               layout::Offset targetOffset, layout::Offset count) {
    std::vector<std::uint8_t> run(count);
    for (layout::Offset i = 0; i < count; ++i) run[i] = source.readByte(sourceOffset + i);
    target.writeBytes(targetOffset, run);
}

std::string temporaryBackupName(const std::string& backupName) {
    // A backup's name ends in .sve and a kept one in a number, so a name
    // ending in .tmp is none of them, nor a career's.
    const std::size_t n = backupName.size();
    if (n >= 4 && sameIgnoringCase(backupName.substr(n - 4), ".sve")) return backupName.substr(0, n - 4) + ".tmp";
    return backupName + ".tmp";
}

namespace {

// The highest number an older backup is kept under: far more than a player
// makes, and a bound for a folder where every name is taken.
constexpr int kMostKeptBackups = 9999;

constexpr const char* kCouldNotBeMade = " could not be made";

[[noreturn]] void backupFails(const std::string& target, const std::string& why) {
    throw PlatformError(target + kCouldNotBeMade + ": " + why);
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
    if (s = readWhole(*file, info.size, bytes); !s.ok()) backupFails(target, s.reason);
    if (bytes != career.bytes()) return Standing::Kept;
    // The copy an earlier run made and flushed; one written by other means
    // a moment ago is flushed now, where the system lets a reading handle
    // do it.
    (void)file->flush();
    return Standing::AlreadyMade;
}

// The older backup may be the only copy of a career as it was before an
// earlier run: kept under the next free name, never over another file.
void keepEarlierBackup(const std::string& target) {
    files::FileAccess& access = files::fileAccess();
    for (int n = 1; n <= kMostKeptBackups; ++n) {
        const std::string kept = target + "." + std::to_string(n);
        if (findInFolder(kept)) continue;
        const Status s = access.renameNoReplace(target, kept);
        if (s.fault == Fault::NameTaken) continue;  // taken since it was looked up
        if (!s.ok()) throw PlatformError(target + " could not be kept as " + kept + ": " + s.reason);
        if (const Status f = access.flushFolder(); !f.ok()) {
            throw PlatformError(target + " could not be kept as " + kept + ": " + f.reason);
        }
        return;
    }
    throw PlatformError(target + " could not be kept: every name for it is taken");
}

// Writes the whole copy under `temp`, reads it back, flushes it to disk.
void writeWholeCopy(const std::vector<std::uint8_t>& bytes, const std::string& temp, const std::string& target,
                    const std::string& failure) {
    files::FileAccess& access = files::fileAccess();
    auto fails = [&](const std::string& why) { throw PlatformError(target + failure + ": " + why); };
    // What a run that ended before its rename left behind.
    if (const Status s = access.remove(temp); !s.ok() && s.fault != Fault::NotFound) {
        fails(temp + " is in the way: " + s.reason);
    }
    std::unique_ptr<files::OpenFile> out;
    Status s = access.open(temp, files::Role::CreateNew, out);
    if (!s.ok()) fails(s.reason);
    std::vector<std::uint8_t> back(bytes.size());
    std::size_t got = 0;
    if (s = out->writeAt(0, bytes.data(), bytes.size()); s.ok()) {
        s = out->readAt(0, back.data(), back.size(), got);
        if (s.ok() && (got != back.size() || back != bytes)) s = {Fault::Other, "the copy differs from the career"};
    }
    if (s.ok()) s = out->flush();
    if (s.ok()) s = out->close();
    if (!s.ok()) {
        // A copy cut short must not stay behind.
        out.reset();
        (void)access.remove(temp);
        fails(s.reason);
    }
}

}  // namespace

void putWholeFile(const std::vector<std::uint8_t>& bytes, const std::string& temp, const std::string& target,
                  PutAs as, const std::string& failure) {
    files::FileAccess& access = files::fileAccess();
    writeWholeCopy(bytes, temp, target, failure);
    // Only a whole copy on disk ever stands under the target's name, and the
    // rename itself is on disk before anything else is done.
    const Status renamed = as == PutAs::Replacing ? access.rename(temp, target) : access.renameNoReplace(temp, target);
    if (!renamed.ok()) {
        (void)access.remove(temp);
        throw PlatformError(target + failure + ": " +
                            (renamed.fault == Fault::NameTaken ? std::string("the name is taken") : renamed.reason));
    }
    if (const Status s = access.flushFolder(); !s.ok()) throw PlatformError(target + failure + ": " + s.reason);
}

BackupResult makeVerifiedBackup(const CareerFile& career, const std::string& backupName) {
    if (!career.exists()) return BackupResult::NoSource;
    if (!isPlainFileName(backupName)) throw PlatformError(backupName + " could not be made: not a file name");
    files::FileAccess& access = files::fileAccess();

    // Ctrl+C or a hang-up in the middle would leave the backup's name empty
    // with the older backup already kept: the backup is one write step.
    WriteStep step;
    const std::string target = findInFolder(backupName).value_or(backupName);
    const std::string temp = temporaryBackupName(backupName);
    const Standing standing = lookAtEarlierBackup(career, target);
    if (standing == Standing::AlreadyMade) {
        // Writing it again could only lose it (a full disk would leave it
        // cut short); a copy a crashed run left is no use now either. A run
        // that died between its rename and the folder's flush may have left
        // the name itself not yet on disk.
        (void)access.remove(temp);
        if (const Status s = access.flushFolder(); !s.ok()) backupFails(target, s.reason);
        return BackupResult::Made;
    }
    if (standing == Standing::Kept) keepEarlierBackup(target);
    writeWholeCopy(career.bytes(), temp, target, kCouldNotBeMade);
    // A second name of the career goes first: Windows renames over no name
    // of a file that is open, as the career is for the whole run.
    if (standing == Standing::SecondName) {
        if (const Status s = access.remove(target); !s.ok() && s.fault != Fault::NotFound) {
            (void)access.remove(temp);
            backupFails(target, s.reason);
        }
    }
    // Only a whole copy on disk ever stands under the backup's name, and the
    // rename itself is on disk before the career is touched.
    if (const Status s = access.rename(temp, target); !s.ok()) {
        (void)access.remove(temp);
        // A system that lets go of a removed name only once every handle of
        // the file is closed (older Windows, wine) has it gone by the next run.
        if (standing == Standing::SecondName) {
            backupFails(target, "it was a second name of " + career.diskName() +
                                    ", which goes only when this run ends: start the program again");
        }
        backupFails(target, s.reason);
    }
    if (const Status s = access.flushFolder(); !s.ok()) backupFails(target, s.reason);
    return BackupResult::Made;
}

BackupResult makeVerifiedBackup(const std::string& sourceName, const std::string& backupName) {
    return makeVerifiedBackup(CareerFile::open(sourceName), backupName);
}
