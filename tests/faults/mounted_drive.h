// A small drive of the kind players keep their games on, mounted for one
// test: exFAT (a USB stick, an SD card) and NTFS through FUSE, a folder
// mounted read-only, and a tiny exFAT drive filled to its last byte.
//
// A drive that cannot be had here (no /dev/fuse, the tools not installed,
// no loop device, not allowed to mount) is not ready and says why; the
// test then skips with that reason. The drive is unmounted when the object
// goes, and also when the test's process dies without that (a guardian
// process waits for the test to end and unmounts whatever is left).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace faults {

enum class DriveKind {
    ExFat,     // mount.exfat-fuse on a loop device over the image
    Ntfs,      // ntfs-3g on the image itself
    ReadOnly,  // a folder bound read-only over another
    Full,      // a tiny exFAT drive, filled up once the test has put its files on it
};

const char* driveName(DriveKind kind);

class MountedDrive {
public:
    // Makes the drive under `where` (which must exist). `prepare` puts the
    // test's files in the game's folder before the drive becomes read-only
    // or full; on the other kinds it is called as well, once mounted.
    MountedDrive(DriveKind kind, const std::filesystem::path& where,
                 const std::function<void(const std::filesystem::path& folder)>& prepare);
    ~MountedDrive();
    MountedDrive(const MountedDrive&) = delete;
    MountedDrive& operator=(const MountedDrive&) = delete;

    bool ready() const { return why_.empty(); }
    // Why the drive could not be had (empty when it is ready).
    const std::string& why() const { return why_; }
    // The game's folder on the drive.
    const std::filesystem::path& folder() const { return folder_; }
    // What the file system says the drive's type is, once mounted.
    const std::string& type() const { return type_; }

private:
    bool makeImage(const std::string& mkfs, std::uintmax_t bytes);
    bool mountFuse(const std::string& expectedType);
    bool mountReadOnlyBind();
    bool fillUp();
    void startGuardian();
    void unmount();

    DriveKind kind_;
    std::filesystem::path where_, image_, mountPoint_, source_, folder_;
    std::string loop_, type_, why_;
    bool mounted_ = false;
    int guardian_ = -1;  // the write end of the pipe the guardian waits on
    int guardianPid_ = -1;
};

}  // namespace faults
