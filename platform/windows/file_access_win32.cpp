// File access on Windows: handles that share reading, writing and deleting
// (the game, or the lock handle of this run, may have the file open),
// positioned reads and writes through OVERLAPPED offsets, FlushFileBuffers,
// MoveFileExW with MOVEFILE_WRITE_THROUGH (returns once the rename is on
// disk, so the folder needs no flush of its own), and a LockFileEx lock
// (shared or exclusive) on a byte far past the end, which hinders no write
// to the file's real bytes; the read-only attribute stands for the mode; the
// folder listed with FindFirstFileExW.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "text_win32.h"
#include "file_access.h"

namespace files {

namespace {

using win32::narrow;
using win32::reasonOf;
using win32::widen;

Status done() { return {}; }

// The reason of the call that has just failed: GetLastError is read at once.
Status failed() {
    const DWORD error = GetLastError();
    Fault fault = Fault::Other;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: fault = Fault::NotFound; break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: fault = Fault::NameTaken; break;
        case ERROR_LOCK_VIOLATION: fault = Fault::Held; break;
        case ERROR_WRITE_PROTECT: fault = Fault::ReadOnly; break;
        default: break;
    }
    return {fault, reasonOf(error)};
}

bool nameIsFree(const std::string& name) {
    if (GetFileAttributesW(widen(name).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

// The byte the lock is taken on: no file of the game comes near it.
constexpr std::uint64_t kLockOffset = 0x7FFFFFFF00000000ull;

// A FILETIME (100 ns ticks since 1601) in the interface's one unit of
// file time, nanoseconds since 1970.
std::int64_t nanosecondsSince1970(const FILETIME& time) {
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;
    const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                 time.dwLowDateTime);
    return (ticks - kTicksFrom1601To1970) * 100;
}

class WindowsFile final : public OpenFile {
public:
    explicit WindowsFile(HANDLE handle) : handle_(handle) {}
    ~WindowsFile() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

    Status info(Info& info) override {
        BY_HANDLE_FILE_INFORMATION about{};
        if (!GetFileInformationByHandle(handle_, &about)) return failed();
        info.regular = GetFileType(handle_) == FILE_TYPE_DISK &&
                       (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        info.volume = about.dwVolumeSerialNumber;
        info.file = (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
        info.size = (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
        info.modified = nanosecondsSince1970(about.ftLastWriteTime);
        info.mode = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
        info.owner = 0;
        info.group = 0;
        return done();
    }

    Status readAt(std::uint64_t offset, void* into, std::size_t count, std::size_t& got) override {
        got = 0;
        auto* bytes = static_cast<unsigned char*>(into);
        while (got < count) {
            OVERLAPPED o = at(offset + got);
            DWORD n = 0;
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
            if (!ReadFile(handle_, bytes + got, ask, &n, &o)) {
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                return failed();
            }
            if (n == 0) break;
            got += n;
        }
        return done();
    }

    Status writeAt(std::uint64_t offset, const void* from, std::size_t count) override {
        const auto* bytes = static_cast<const unsigned char*>(from);
        std::size_t put = 0;
        while (put < count) {
            OVERLAPPED o = at(offset + put);
            DWORD n = 0;
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - put, 1u << 30));
            if (!WriteFile(handle_, bytes + put, ask, &n, &o)) return failed();
            if (n == 0) return {Fault::Other, "nothing could be written"};
            put += n;
        }
        return done();
    }

    Status flush() override { return FlushFileBuffers(handle_) ? done() : failed(); }

    Status lock() override { return lockAs(LOCKFILE_EXCLUSIVE_LOCK); }
    Status lockShared() override { return lockAs(0); }

    // Windows has no owner a run gives away here: what the mode says is
    // whether the file is read-only.
    Status takeOwnerAndMode(const Info& of) override {
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandleEx(handle_, FileBasicInfo, &basic, sizeof basic)) return failed();
        DWORD attributes = basic.FileAttributes;
        if (of.readOnlyByMode()) {
            attributes |= FILE_ATTRIBUTE_READONLY;
        } else {
            attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        }
        if (attributes == basic.FileAttributes) return done();
        FILE_BASIC_INFO change{};  // times of 0 are left as they are
        change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        return SetFileInformationByHandle(handle_, FileBasicInfo, &change, sizeof change) ? done() : failed();
    }

    Status close() override {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) ? done() : failed();
    }

private:
    Status lockAs(DWORD kind) {
        OVERLAPPED o = at(kLockOffset);
        if (LockFileEx(handle_, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) return done();
        Status status = failed();
        if (status.fault == Fault::Other && GetLastError() == ERROR_IO_PENDING) status.fault = Fault::Held;
        return status;
    }

    HANDLE handle_;
};

class WindowsFileAccess final : public FileAccess {
public:
    Status open(const std::string& name, Role role, std::unique_ptr<OpenFile>& file) override {
        DWORD access = GENERIC_READ;
        DWORD disposition = OPEN_EXISTING;
        // A folder opens too (and is then told from a file by info()), so
        // that it is reported as what it is rather than as access denied.
        DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
        if (role != Role::Read) access |= GENERIC_WRITE;
        if (role == Role::CreateNew) {
            // CREATE_NEW fails on any name that is taken, a link included.
            disposition = CREATE_NEW;
            flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
        }
        if (role == Role::Lock) {
            disposition = OPEN_ALWAYS;
            flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
        }
        const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        HANDLE handle = CreateFileW(widen(name).c_str(), access, sharing, nullptr, disposition, flags, nullptr);
        // Another user's lock file: a lock needs only reading.
        if (handle == INVALID_HANDLE_VALUE && role == Role::Lock && GetLastError() == ERROR_ACCESS_DENIED &&
            !nameIsFree(name)) {
            handle = CreateFileW(widen(name).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
        }
        if (handle == INVALID_HANDLE_VALUE) {
            Status status = failed();
            // A name refused in a folder that may not be written.
            if ((role == Role::CreateNew || role == Role::Lock) && GetLastError() == ERROR_ACCESS_DENIED) {
                status.fault = Fault::ReadOnly;
            }
            return status;
        }
        file = std::make_unique<WindowsFile>(handle);
        return done();
    }

    Entry entryAt(const std::string& name) override {
        const DWORD attributes = GetFileAttributesW(widen(name).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Entry::None : Entry::Other;
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Entry::Link;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Entry::Folder;
        if (attributes & FILE_ATTRIBUTE_DEVICE) return Entry::Other;
        return Entry::File;
    }

    Status rename(const std::string& from, const std::string& to) override {
        return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? done()
                   : failed();
    }

    Status renameNoReplace(const std::string& from, const std::string& to) override {
        return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH) ? done() : failed();
    }

    Status remove(const std::string& name) override {
        if (DeleteFileW(widen(name).c_str())) return done();
        const DWORD error = GetLastError();
        if ((error == ERROR_WRITE_PROTECT || error == ERROR_ACCESS_DENIED) && nameIsFree(name)) {
            return {Fault::NotFound, reasonOf(ERROR_FILE_NOT_FOUND)};
        }
        SetLastError(error);
        return failed();
    }

    // Each rename is written through to disk by itself.
    Status flushFolder() override { return done(); }

    // No owner is given to a file here.
    bool mayGiveOwnerOf(const Info&) override { return true; }

    Status listFolder(std::vector<std::string>& names) override {
        names.clear();
        WIN32_FIND_DATAW found{};
        // The short 8.3 names are not asked for, and the entries come in
        // larger batches: both make a large folder's listing cheaper.
        const HANDLE search = FindFirstFileExW(L"*", FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                               FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) {
            // A folder with no entry at all (not even "." at a drive's root).
            return GetLastError() == ERROR_FILE_NOT_FOUND ? done() : failed();
        }
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(narrow(name));
        } while (FindNextFileW(search, &found));
        const DWORD error = GetLastError();
        FindClose(search);
        if (error != ERROR_NO_MORE_FILES) {
            SetLastError(error);
            return failed();
        }
        return done();
    }
};

}  // namespace

std::unique_ptr<FileAccess> makeSystemFileAccess() { return std::make_unique<WindowsFileAccess>(); }

}  // namespace files
