/*
 * Sets up a real mounted drive for one test, checks that it behaves as the kind asked for, and
 * takes it down again. The constructor either formats an image file and mounts it through FUSE or
 * binds one folder over another, running the system's own tools through run(), and then lets the
 * test place its files. When a tool or a check fails, the reason goes into why_ and the
 * constructor still returns normally, so the destructor runs and undoes whatever was mounted. The
 * guardian process is started before the mount and acts once its pipe closes, whether unmount()
 * closes it or the test's process dies.
 */
#include "mounted_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace faults {

namespace fs = std::filesystem;

namespace {

struct Ran {
    int status = -1;  // the exit status, -1 when it could not run or was killed
    std::string output;
};

// Runs a tool with its output and errors caught, never on the test's terminal.
Ran run(const std::vector<std::string>& argv) {
    // The status stays -1 if the pipe or the fork fails or a signal kills the tool; a tool that
    // cannot be executed shows up as 127 from the child's _exit.
    Ran ran;
    int pipe[2];
    // Close-on-exec keeps the tool from inheriting both pipe ends; the copies dup2 makes on 1 and
    // 2 lose that flag and are all it keeps.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return ran;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return ran;
    }
    if (pid == 0) {
        ::dup2(pipe[1], 1);
        ::dup2(pipe[1], 2);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    char buffer[4096];
    // Reads to the end before waiting: a tool with more output than the pipe holds would otherwise
    // block on its write while the parent waits for its exit. The end comes only when every copy
    // of the write end is closed, including one held by a process the tool leaves in the
    // background.
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ran.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    return ran;
}

// The tool's path, looked for where Debian puts it (the system folders are
// not always on a test's PATH).
std::string findTool(const std::string& name) {
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream s(path);
        for (std::string d; std::getline(s, d, ':');) dirs.push_back(d);
    }
    // These come after PATH, so a tool found along PATH wins over one in the system folders.
    for (const char* d : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) dirs.emplace_back(d);
    for (const std::string& d : dirs) {
        const std::string candidate = d + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Matters beyond tidy messages: losetup prints its device with a newline, and "/dev/loop0\n" must
// become "/dev/loop0" before it can be used as a path.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// What /proc/self/mountinfo says is mounted at `point` (the last mount
// there wins): the file system type and the mount's options.
bool mountedAt(const fs::path& point, std::string& type, std::string& options) {
    std::ifstream info("/proc/self/mountinfo");
    bool found = false;
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, at, opts;
        fields >> id >> parent >> device >> root >> at >> opts;
        if (at != point.string()) continue;
        // A varying number of optional fields stands between the options and the type, so the type
        // is found by the separator, not by position. From "61 29 7:0 / /t/drive rw,nosuid
        // shared:5 - fuseblk /dev/loop0 rw" come the options "rw,nosuid" and the type "fuseblk".
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        rest >> type;
        options = opts;
        found = true;
    }
    return found;
}

// The root of a mounted file system has another device number than the folder above it. This would
// not hold for a folder bound from the same file system, so only mountFuse() asks it.
bool onAnotherDevice(const fs::path& point) {
    struct stat here {
    }, above{};
    return ::stat(point.c_str(), &here) == 0 && ::stat(point.parent_path().c_str(), &above) == 0 &&
           here.st_dev != above.st_dev;
}

}  // namespace

const char* driveName(DriveKind kind) {
    switch (kind) {
        case DriveKind::ExFat: return "exFAT";
        case DriveKind::Ntfs: return "NTFS";
        case DriveKind::ReadOnly: return "read-only";
        case DriveKind::Full: return "full exFAT";
    }
    return "?";
}

MountedDrive::MountedDrive(DriveKind kind, const fs::path& where,
                           const std::function<void(const fs::path& folder)>& prepare)
    : kind_(kind), where_(fs::canonical(where)) {
    // where_ is canonical because mountedAt() compares the mount point as text with the kernel's
    // list, which holds resolved paths; a symbolic link left in it would never match.
    image_ = where_ / "drive.img";
    mountPoint_ = where_ / "drive";
    folder_ = mountPoint_ / "Games";
    fs::create_directory(mountPoint_);
    if (kind_ != DriveKind::ReadOnly && !fs::exists("/dev/fuse")) {
        why_ = "no /dev/fuse here";
        return;
    }
    switch (kind_) {
        case DriveKind::ExFat:
        case DriveKind::Full:
            // The sizes are 2 MiB for the drive to be filled and 16 MiB for the ordinary one. On
            // failure the callee has already set why_.
            if (!makeImage("mkfs.exfat", kind_ == DriveKind::Full ? 2u << 20 : 16u << 20)) return;
            if (!mountFuse("fuseblk")) return;
            break;
        case DriveKind::Ntfs:
            if (!makeImage("mkfs.ntfs", 16u << 20)) return;
            if (!mountFuse("fuse")) return;
            break;
        case DriveKind::ReadOnly:
            // The files go into the source folder before the bind, since nothing can be written
            // through the mount afterwards. "Games" made here is what folder_ shows once the bind
            // is in place.
            source_ = where_ / "source";
            fs::create_directories(source_ / "Games");
            prepare(source_ / "Games");
            mountReadOnlyBind();
            return;
    }
    // Made only after the mount: a folder made earlier would lie hidden under the drive.
    std::error_code ec;
    fs::create_directory(folder_, ec);
    if (ec) {
        why_ = "the game's folder could not be made on the " + std::string(driveName(kind_)) +
               " drive: " + ec.message();
        return;
    }
    prepare(folder_);
    // Comes after prepare(), which would find no room otherwise. The result can be dropped, as
    // ready() looks at why_ alone.
    if (kind_ == DriveKind::Full) fillUp();
}

MountedDrive::~MountedDrive() { unmount(); }

bool MountedDrive::makeImage(const std::string& mkfs, std::uintmax_t bytes) {
    const std::string tool = findTool(mkfs);
    if (tool.empty()) {
        why_ = mkfs + " is not installed (Debian packages exfatprogs, ntfs-3g: tools/install-deps.sh)";
        return false;
    }
    { std::ofstream(image_, std::ios::binary).close(); }
    // The file's length is the drive's size, so it must be set before mkfs runs.
    fs::resize_file(image_, bytes);
    std::vector<std::string> argv = {tool};
    if (mkfs == "mkfs.ntfs") argv.insert(argv.end(), {"-F", "-f", "-q"});
    // Small clusters on the small drive, so that it fills to the last few bytes.
    if (mkfs == "mkfs.exfat" && kind_ == DriveKind::Full) argv.insert(argv.end(), {"-b", "4K", "-c", "4K"});
    argv.push_back(image_.string());
    const Ran made = run(argv);
    if (made.status != 0) {
        why_ = mkfs + " failed: " + trimmed(made.output);
        return false;
    }
    return true;
}

bool MountedDrive::mountFuse(const std::string& expectedType) {
    // The expected type also picks the tool: "fuseblk" means exFAT through a loop device, anything
    // else ntfs-3g on the image file itself.
    const bool exfat = expectedType == "fuseblk";
    const std::string tool = findTool(exfat ? "mount.exfat-fuse" : "ntfs-3g");
    if (tool.empty()) {
        why_ = std::string(exfat ? "mount.exfat-fuse" : "ntfs-3g") +
               " is not installed (Debian packages exfat-fuse, ntfs-3g: tools/install-deps.sh)";
        return false;
    }
    // unmount() relies on fusermount, so its absence is found out before anything is mounted.
    if (findTool("fusermount").empty()) {
        why_ = "fusermount is not installed (Debian package fuse3)";
        return false;
    }
    std::string device = image_.string();
    if (exfat) {
        // mount.exfat-fuse, run as root, asks FUSE for a block device.
        const std::string losetup = findTool("losetup");
        if (losetup.empty()) {
            why_ = "losetup is not installed, and mount.exfat-fuse needs a block device";
            return false;
        }
        const Ran attached = run({losetup, "-f", "--show", image_.string()});
        if (attached.status != 0) {
            why_ = "no loop device for the exFAT image: " + trimmed(attached.output);
            return false;
        }
        loop_ = trimmed(attached.output);
        device = loop_;
    }
    // Started before the mount, so that there is no moment when a dying test would leave the drive
    // mounted with nobody to take it off.
    startGuardian();
    const Ran mounted = run({tool, device, mountPoint_.string()});
    if (!loop_.empty()) {
        // Detached once the drive lets go of it: no loop device outlives the
        // mount, nor is another test's detached by mistake later on.
        run({findTool("losetup"), "-d", loop_});
    }
    std::string options;
    if (mounted.status != 0 || !mountedAt(mountPoint_, type_, options)) {
        why_ = std::string("the ") + driveName(kind_) + " image could not be mounted: " + trimmed(mounted.output);
        return false;
    }
    // Set before the checks below, so that a mount that turns out wrong is still taken off by the
    // destructor.
    mounted_ = true;
    if (type_ != expectedType || !onAnotherDevice(mountPoint_)) {
        why_ = "the mount did not take: " + mountPoint_.string() + " is " + type_;
        return false;
    }
    return true;
}

bool MountedDrive::mountReadOnlyBind() {
    const std::string mount = findTool("mount");
    if (mount.empty()) {
        why_ = "mount is not installed";
        return false;
    }
    startGuardian();
    const Ran bound = run({mount, "--bind", source_.string(), mountPoint_.string()});
    if (bound.status != 0) {
        why_ = "a folder could not be bound read-only here: " + trimmed(bound.output);
        return false;
    }
    mounted_ = true;
    // Read-only needs this second step because the kernel's bind ignores that flag. mounted_ is
    // already set, so a failed remount still gets unmounted.
    const Ran ro = run({mount, "-o", "remount,bind,ro", mountPoint_.string()});
    std::string options;
    // The added commas make "ro" match as a whole option: ",ro,relatime," matches, while
    // ",rw,errors=remount-ro," does not.
    if (ro.status != 0 || !mountedAt(mountPoint_, type_, options) ||
        ("," + options + ",").find(",ro,") == std::string::npos) {
        why_ = "the bound folder could not be made read-only: " + trimmed(ro.output);
        return false;
    }
    // The mount took: nothing can be made there.
    const fs::path probe = folder_ / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    // Only EROFS proves the point; a refusal for missing rights or a missing folder would say
    // nothing about the mount.
    if (fd >= 0 || errno != EROFS) {
        if (fd >= 0) ::close(fd);
        why_ = "the read-only mount can be written";
        return false;
    }
    return true;
}

bool MountedDrive::fillUp() {
    const fs::path filler = mountPoint_ / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        why_ = std::string("the filler could not be made: ") + std::strerror(errno);
        return false;
    }
    std::vector<char> block(64 * 1024, 'F');
    // Each size is written until it no longer fits, then halved: 65536, 32768 and so on down to 1,
    // after which the division gives 0 and the loop ends. The small writes use up the room a large
    // one could not.
    for (std::size_t size = block.size(); size >= 1; size /= 2) {
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
        }
    }
    ::fsync(fd);
    ::close(fd);
    struct statvfs room {};
    // A write can also stop for other reasons than a full drive, so the free block count has the
    // last word.
    if (::statvfs(folder_.c_str(), &room) != 0 || room.f_bavail != 0) {
        why_ = "the drive could not be filled up";
        return false;
    }
    return true;
}

void MountedDrive::startGuardian() {
    int pipe[2];
    // Without a guardian the test goes on: guardian_ stays -1 and unmount() skips it.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    const std::string point = mountPoint_.string();
    // cat returns when the last write end of the pipe closes. The script then tries five times,
    // leaving as soon as the mount is gone, and detaches lazily if it is still busy. The path
    // arrives as $1 rather than pasted into the text, so the shell does not parse it as code.
    const std::string script =
        "cat >/dev/null; cd /; for i in 1 2 3 4 5; do grep -q \" $1 \" /proc/self/mountinfo || "
        "exit 0; fusermount -u \"$1\" 2>/dev/null || umount \"$1\" 2>/dev/null; sleep 0.2; "
        "done; umount -l \"$1\" 2>/dev/null; fusermount -u -z \"$1\" 2>/dev/null; exit 0";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return;
    }
    // Closing the descriptors below also drops the child's own copy of the write end; with that
    // open, cat would never see the end of its input.
    if (pid == 0) {
        ::dup2(pipe[0], 0);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // Holds nothing of the test's: no pty, no pipe of another child.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        if (::chdir("/") != 0) ::_exit(1);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", point.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[0]);
    guardian_ = pipe[1];
    guardianPid_ = pid;
}

void MountedDrive::unmount() {
    if (mounted_) {
        const bool fuse = kind_ != DriveKind::ReadOnly;
        const std::string tool = findTool(fuse ? "fusermount" : "umount");
        std::string type, options;
        // A drive may be busy for a moment, so up to 25 tries are made, with 100 ms after each
        // that fails: about 2.5 seconds of waiting besides the tools' own time.
        for (int attempt = 0; attempt < 25 && mountedAt(mountPoint_, type, options); ++attempt) {
            if (fuse) {
                run({tool, "-u", mountPoint_.string()});
            } else {
                run({tool, mountPoint_.string()});
            }
            if (mountedAt(mountPoint_, type, options)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        mounted_ = false;
    }
    // What is still mounted, the guardian takes off (lazily at the last).
    if (guardian_ >= 0) {
        ::close(guardian_);
        guardian_ = -1;
        // Waiting here means the guardian has finished its own attempts before the destructor
        // returns, and leaves no zombie process.
        int status = 0;
        while (::waitpid(guardianPid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace faults
