#include "career_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform_error.h"
#include "write_step.h"

namespace fs = std::filesystem;

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string reason(int error) { return std::strerror(error); }

// Reads a whole file; fails with the platform's reason. One read of the
// size the file has: a run opens its careers at every step, and growing a
// buffer piece by piece cost more than the work itself.
std::vector<std::uint8_t> readWhole(std::FILE* file, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::rewind(file);
    if (size > 0) bytes.resize(static_cast<std::size_t>(size));
    std::size_t have = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    bytes.resize(have);
    // A file that grew since its size was taken, or one whose size cannot
    // be told: read on to its end.
    std::uint8_t buffer[4096];
    std::size_t got = 0;
    while (!std::ferror(file) && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (std::ferror(file)) throw PlatformError(name + " could not be read: " + reason(errno));
    return bytes;
}

std::vector<std::uint8_t> readWholeFile(const std::string& diskName) {
    std::FILE* file = std::fopen(diskName.c_str(), "rb");
    if (file == nullptr) throw PlatformError(diskName + " could not be opened: " + reason(errno));
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readWhole(file, diskName);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return bytes;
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

std::optional<std::string> findInFolder(const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    std::error_code ec;
    if (fs::exists(fs::path(name), ec)) {
        // An exact name is taken as it is, unless the file system merely
        // matched it without regard to case: then look for the real name.
        std::optional<std::string> caseOnly;
        for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (entry == name) return entry;
            if (!caseOnly && sameIgnoringCase(entry, name)) caseOnly = entry;
        }
        return caseOnly ? caseOnly : std::optional<std::string>(name);
    }
    std::optional<std::string> found;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!sameIgnoringCase(entry, name)) continue;
        // Several names that differ only in case: take the first in sorted
        // order, so the choice does not depend on the directory's order.
        if (!found || entry < *found) found = entry;
    }
    return found;
}

bool deleteFile(const std::string& name) {
    if (!isPlainFileName(name)) return false;
    std::error_code ec;
    return fs::remove(fs::path(name), ec) && !ec;
}

CareerFile CareerFile::open(const std::string& name) {
    CareerFile f;
    f.name_ = name;
    f.diskName_ = name;
    const std::optional<std::string> found = findInFolder(name);
    if (!found) return f;  // names no file: reads as an empty file
    f.diskName_ = *found;
    if (!isRegularFile(f.diskName_)) {
        throw PlatformError(f.diskName_ + " could not be opened: it is not a file");
    }
    f.file_ = std::fopen(f.diskName_.c_str(), "r+b");
    if (f.file_ == nullptr) {
        f.openError_ = reason(errno);
        f.file_ = std::fopen(f.diskName_.c_str(), "rb");
        if (f.file_ == nullptr) throw PlatformError(f.diskName_ + " could not be opened: " + reason(errno));
        f.readOnly_ = true;
    }
    f.exists_ = true;
    try {
        f.bytes_ = readWhole(f.file_, f.diskName_);
    } catch (...) {
        f.close();
        throw;
    }
    return f;
}

CareerFile CareerFile::openPresent(const std::string& name) {
    CareerFile f = open(name);
    if (!f.exists()) throw PlatformError(f.diskName() + " could not be read: the file is not there");
    return f;
}

CareerFile::CareerFile(CareerFile&& other) noexcept { *this = std::move(other); }

CareerFile& CareerFile::operator=(CareerFile&& other) noexcept {
    if (this != &other) {
        close();
        name_ = std::move(other.name_);
        diskName_ = std::move(other.diskName_);
        file_ = other.file_;
        other.file_ = nullptr;
        exists_ = other.exists_;
        readOnly_ = other.readOnly_;
        openError_ = std::move(other.openError_);
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

CareerFile::~CareerFile() { close(); }

void CareerFile::close() {
    if (file_ == nullptr) return;
    std::fclose(file_);  // every write was flushed and checked when made
    file_ = nullptr;
}

void CareerFile::fail(const std::string& what) const { throw PlatformError(diskName_ + " " + what); }

std::uint8_t CareerFile::readByte(layout::Offset offset) const {
    return offset < bytes_.size() ? bytes_[offset] : 0;
}

std::uint16_t CareerFile::readWord(layout::Offset offset) const {
    return static_cast<std::uint16_t>(readByte(offset) | (readByte(offset + 1) << 8));
}

std::string CareerFile::readText(layout::Offset offset, std::size_t maxLength) const {
    std::string text;
    for (std::size_t i = 0; i < maxLength; ++i) {
        const std::uint8_t b = readByte(static_cast<layout::Offset>(offset + i));
        if (b == 0) break;
        text += static_cast<char>(b);
    }
    return text;
}

std::string CareerFile::readPilotName(layout::Offset offset) const {
    std::string name(1, static_cast<char>(readByte(offset)));
    return name + readText(offset + 1, layout::kNameWidth - 1);
}

void CareerFile::writeByte(layout::Offset offset, std::uint8_t value) {
    writeBytes(offset, std::vector<std::uint8_t>{value});
}

void CareerFile::writeBytes(layout::Offset offset, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    if (!exists_ || file_ == nullptr) fail("could not be written: the file is not there");
    if (readOnly_) fail("could not be written: " + openError_);
    if (static_cast<std::size_t>(offset) + bytes.size() > bytes_.size()) {
        fail("could not be written: the file is too short to be a career");
    }
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) fail("could not be written: " + reason(errno));
    const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (put != bytes.size() || std::fflush(file_) != 0) fail("could not be written: " + reason(errno));
    // Read the run back from the file: a write the disk did not keep must
    // not pass for a success.
    std::vector<std::uint8_t> back(bytes.size());
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(back.data(), 1, back.size(), file_) != back.size()) {
        fail("could not be read back after a write: " + reason(errno));
    }
    if (back != bytes) fail("did not keep what was written to it");
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + offset);
}

void copyBytes(const CareerFile& source, layout::Offset sourceOffset, CareerFile& target,
               layout::Offset targetOffset, layout::Offset count) {
    std::vector<std::uint8_t> run(count);
    for (layout::Offset i = 0; i < count; ++i) run[i] = source.readByte(sourceOffset + i);
    target.writeBytes(targetOffset, run);
}

BackupResult makeVerifiedBackup(const std::string& sourceName, const std::string& backupName) {
    const std::optional<std::string> source = findInFolder(sourceName);
    if (!source) return BackupResult::NoSource;
    if (!isPlainFileName(backupName)) throw PlatformError(backupName + " could not be made: not a file name");
    if (!isRegularFile(*source)) throw PlatformError(*source + " could not be read: it is not a file");
    const std::vector<std::uint8_t> career = readWholeFile(*source);

    // Ctrl+C or a hang-up while the copy is written would leave part of it
    // under the backup's name: the backup is one write step.
    WriteStep step;
    std::string target = findInFolder(backupName).value_or(backupName);
    std::error_code ec;
    if (fs::exists(fs::path(target), ec)) {
        if (!isRegularFile(target)) {
            throw PlatformError(target + " could not be made: something that is not a file is in its place");
        }
        // A backup that already holds the career's bytes is the verified
        // copy: writing it again could only lose it (a full disk would
        // leave it cut short).
        if (readWholeFile(target) == career) return BackupResult::Made;
        // The older backup may be the only copy of a career as it was
        // before an earlier run: keep it under the next free name.
        for (int n = 1;; ++n) {
            const std::string kept = target + "." + std::to_string(n);
            if (findInFolder(kept)) continue;
            fs::rename(fs::path(target), fs::path(kept), ec);
            if (ec) throw PlatformError(target + " could not be kept as " + kept + ": " + ec.message());
            break;
        }
    }

    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) throw PlatformError(target + " could not be made: " + reason(errno));
    const std::size_t put = career.empty() ? 0 : std::fwrite(career.data(), 1, career.size(), out);
    const int flushed = std::fflush(out);
    const int writeError = errno;
    const int closed = std::fclose(out);
    // A copy cut short must not stay behind under the backup's name, where
    // it would pass for the career as it was (and a later run would keep it
    // as an older backup).
    if (put != career.size() || flushed != 0 || closed != 0) {
        fs::remove(fs::path(target), ec);
        throw PlatformError(target + " could not be made: " + reason(writeError));
    }
    if (readWholeFile(target) != career) {
        fs::remove(fs::path(target), ec);
        throw PlatformError(target + " could not be made: the copy differs from " + *source);
    }
    return BackupResult::Made;
}
