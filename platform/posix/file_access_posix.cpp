// File access on POSIX: descriptors opened with O_NONBLOCK (a named pipe
// swapped in for a career must not hang the program) and O_CLOEXEC (the
// lock must not pass to the program exec'd in this one's place), positioned
// reads and writes, fsync (F_FULLFSYNC where there is one), flock (shared
// and exclusive), fchown and fchmod, and the folder listed (with getdents64
// on Linux, readdir elsewhere).
//
// Linux's own calls (renameat2, getdents64) are made as system calls where
// the kernel's headers number them: not every C library wraps them (musl
// has neither wrapper, nor RENAME_NOREPLACE), and the kernel answers the
// same whichever library the program is linked with.
#include "file_access.h"
#include "linux_fast_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if TELV_LINUX_FAST_PATHS
#include <sys/syscall.h>
#if !defined(RENAME_NOREPLACE)
#include <linux/fs.h>
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace files {

namespace {

Status done() { return {}; }

// The reason of the call that has just failed: errno is read at once.
Status failed(Fault fault = Fault::Other) { return {fault, std::strerror(errno)}; }

// What a failed call on a file's contents means.
Status failedByErrno() {
    switch (errno) {
        case ENOENT: return failed(Fault::NotFound);
        case EEXIST: return failed(Fault::NameTaken);
        case EROFS: return failed(Fault::ReadOnly);
        default: return failed();
    }
}

bool nameIsFree(const char* name) {
    struct stat st {};
    return ::lstat(name, &st) != 0 && errno == ENOENT;
}

// What a failed call that changes the folder's entries (a name made,
// renamed or removed) means: there a refused permission is the folder's.
// Where the system refuses before it looks up `name` (a read-only mount
// says EROFS of a name that is not there), a name that is not there is
// still told as such.
Status failedOnEntry(const char* name) {
    const int error = errno;
    if (error == EROFS || error == EACCES || error == EPERM) {
        if (name != nullptr && nameIsFree(name)) {
            errno = ENOENT;
            return failed(Fault::NotFound);
        }
        errno = error;
        return failed(Fault::ReadOnly);
    }
    return failedByErrno();
}

int flushDescriptor(int fd) {
#ifdef F_FULLFSYNC
    // fsync leaves the data in the drive's own cache on macOS.
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

class PosixFile final : public OpenFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    Status info(Info& info) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return failed();
        info.regular = S_ISREG(st.st_mode);
        info.volume = static_cast<std::uint64_t>(st.st_dev);
        info.file = static_cast<std::uint64_t>(st.st_ino);
        info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
#if defined(__APPLE__)
        const struct timespec& written = st.st_mtimespec;
#else
        const struct timespec& written = st.st_mtim;
#endif
        info.modified = static_cast<std::int64_t>(written.tv_sec) * 1000000000 + written.tv_nsec;
        info.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
        info.owner = static_cast<std::uint32_t>(st.st_uid);
        info.group = static_cast<std::uint32_t>(st.st_gid);
        return done();
    }

    Status readAt(std::uint64_t offset, void* into, std::size_t count, std::size_t& got) override {
        got = 0;
        auto* bytes = static_cast<unsigned char*>(into);
        while (got < count) {
            const ssize_t n = ::pread(fd_, bytes + got, count - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failed();
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return done();
    }

    Status writeAt(std::uint64_t offset, const void* from, std::size_t count) override {
        const auto* bytes = static_cast<const unsigned char*>(from);
        std::size_t put = 0;
        while (put < count) {
            const ssize_t n = ::pwrite(fd_, bytes + put, count - put, static_cast<off_t>(offset + put));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failed();
            if (n == 0) return {Fault::Other, "nothing could be written"};
            put += static_cast<std::size_t>(n);
        }
        return done();
    }

    Status flush() override { return flushDescriptor(fd_) == 0 ? done() : failed(); }

    Status lock() override { return lockAs(LOCK_EX); }
    Status lockShared() override { return lockAs(LOCK_SH); }

    Status takeOwnerAndMode(const Info& of) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return failed();
        // Asked only when it changes something: a run that may not give
        // files away still keeps a file's own owner.
        if (st.st_uid != static_cast<uid_t>(of.owner) || st.st_gid != static_cast<gid_t>(of.group)) {
            if (::fchown(fd_, static_cast<uid_t>(of.owner), static_cast<gid_t>(of.group)) != 0) return failedByErrno();
        }
        // After the owner: a change of owner may clear the set-id bits.
        if (::fchmod(fd_, static_cast<mode_t>(of.mode & 07777)) != 0) return failedByErrno();
        return done();
    }

    Status close() override {
        const int fd = fd_;
        fd_ = -1;
        // After EINTR the descriptor is gone all the same (Linux, and what
        // POSIX allows): trying again could close another one.
        if (::close(fd) != 0 && errno != EINTR) return failed();
        return done();
    }

private:
    Status lockAs(int kind) {
        int result;
        do {
            result = ::flock(fd_, kind | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0) return done();
        return errno == EWOULDBLOCK ? failed(Fault::Held) : failed();
    }

    int fd_;
};

class PosixFileAccess final : public FileAccess {
public:
    Status open(const std::string& name, Role role, std::unique_ptr<OpenFile>& file) override {
        int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        switch (role) {
            case Role::Read: flags |= O_RDONLY; break;
            case Role::ReadWrite: flags |= O_RDWR; break;
            case Role::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
            case Role::Lock: flags |= O_RDWR | O_CREAT | O_NOFOLLOW; break;
        }
        int fd = openRetrying(name, flags);
        // Another user's lock file: flock needs no write access to it.
        if (fd < 0 && role == Role::Lock && errno == EACCES && !nameIsFree(name.c_str())) {
            fd = openRetrying(name, O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_RDONLY | O_NOFOLLOW);
        }
        if (fd < 0) {
            return role == Role::CreateNew || role == Role::Lock ? failedOnEntry(nullptr) : failedByErrno();
        }
        file = std::make_unique<PosixFile>(fd);
        return done();
    }

    Entry entryAt(const std::string& name) override {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? Entry::None : Entry::Other;
        if (S_ISLNK(st.st_mode)) return Entry::Link;
        if (S_ISREG(st.st_mode)) return Entry::File;
        if (S_ISDIR(st.st_mode)) return Entry::Folder;
        return Entry::Other;
    }

    Status rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? done() : failedOnEntry(nullptr);
    }

    Status renameNoReplace(const std::string& from, const std::string& to) override {
#if TELV_LINUX_FAST_PATHS && defined(SYS_renameat2)
        if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return done();
        // Any answer but "this file system cannot do that" is the answer.
        if (!cannotDoThat(errno)) return failedOnEntry(nullptr);
#endif
        // A link fails when the name is taken; the old name then goes.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) return failedOnEntry(nullptr);
            return done();
        }
        // No hard links here (exFAT and FAT say EPERM, some FUSE file
        // systems ENOSYS): the name is looked at, then renamed over. Only
        // another run could take the name in between, and the caller holds
        // the lock that keeps other runs out.
        if (errno == EEXIST) return failedByErrno();
        if (!cannotDoThat(errno) && errno != EPERM) return failedOnEntry(nullptr);
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
            return failed(Fault::NameTaken);
        }
        if (errno != ENOENT) return failedByErrno();
        return ::rename(from.c_str(), to.c_str()) == 0 ? done() : failedOnEntry(nullptr);
    }

    Status remove(const std::string& name) override {
        return ::unlink(name.c_str()) == 0 ? done() : failedOnEntry(name.c_str());
    }

    Status flushFolder() override {
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return failed();
        const int result = flushDescriptor(fd);
        const int error = errno;
        ::close(fd);
        // Some file systems cannot flush a folder (they say so with EINVAL):
        // there is nothing more to be had from them.
        if (result != 0 && error != EINVAL && error != ENOTSUP) {
            errno = error;
            return failed();
        }
        return done();
    }

    Status listFolder(std::vector<std::string>& names) override {
        names.clear();
#if TELV_LINUX_FAST_PATHS && defined(SYS_getdents64)
        // The entries straight from the kernel: readdir would add a look at
        // the folder of its own.
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return failed();
        // On the stack and not cleared first: the kernel fills what it hands
        // back, and a run allocates nothing for it.
        alignas(std::uint64_t) char buffer[32 * 1024];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return failed();
            }
            if (n == 0) break;
            // Each entry as the kernel lays it out (linux_dirent64): the
            // inode and offset, 8 bytes each, the entry's length in 2, its
            // type in 1, then the name and its NUL.
            constexpr long kLengthAt = 16;
            constexpr long kNameAt = 19;
            for (long at = 0; at < n;) {
                std::uint16_t length = 0;
                std::memcpy(&length, buffer + at + kLengthAt, sizeof length);
                addEntry(names, buffer + at + kNameAt);
                at += length;
            }
        }
        ::close(fd);
        return done();
#else
        DIR* folder = ::opendir(".");
        if (folder == nullptr) return failed();
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) addEntry(names, entry->d_name);
        const int error = errno;
        ::closedir(folder);
        if (error != 0) {
            errno = error;
            return failed();
        }
        return done();
#endif
    }

    bool mayGiveOwnerOf(const Info& of) override {
        const uid_t me = ::geteuid();
        if (me == 0) return true;
        if (me != static_cast<uid_t>(of.owner)) return false;
        const gid_t group = static_cast<gid_t>(of.group);
        if (::getegid() == group) return true;
        const int count = ::getgroups(0, nullptr);
        if (count <= 0) return false;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
    }

private:
    static int openRetrying(const std::string& name, int flags) {
        int fd;
        do {
            fd = ::open(name.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }

    // The answers of a file system that lacks the call, not of a call that failed.
    static bool cannotDoThat(int error) {
        return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
    }

    static void addEntry(std::vector<std::string>& names, const char* name) {
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) names.emplace_back(name);
    }
};

}  // namespace

FileAccess& systemFileAccess() {
    static PosixFileAccess access;
    return access;
}

}  // namespace files
