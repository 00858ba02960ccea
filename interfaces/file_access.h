// The few file operations that need the operating system's own API: opening
// a file for the role it plays, telling which file an open handle is,
// positioned reads and writes, flushing a file and the folder to disk,
// renaming with and without replacing, a shared and an exclusive lock,
// giving a file another file's owner and mode, and the listing of the folder.
//
// Names are bare names of the current folder; the career layer looks them
// up and vets them before they reach here. The platform layer implements
// the interface (makeSystemFileAccess()), and its Platform hands its own to
// the run (disk.h); a test may hand another, for instance one that lets
// chosen calls fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace files {

// What came of a call, in the few kinds the callers act on.
enum class Fault {
    None,
    NotFound,   // nothing of that name
    NameTaken,  // the name is in use (a new file, a rename that may not replace)
    Held,       // another open file holds the lock
    ReadOnly,   // the folder or the file system may not be written (EROFS, and
                // EACCES/EPERM on a name the folder holds)
    Other,
};

struct Status {
    Fault fault = Fault::None;
    std::string reason;  // the system's own words, taken right after the call that failed
    bool ok() const { return fault == Fault::None; }
};

// What stands at a name, looked at without following a link.
enum class Entry { None, File, Link, Folder, Other };

// The file behind an open handle.
struct Info {
    bool regular = false;      // a plain file, not a folder, pipe or device
    std::uint64_t volume = 0;  // with `file`, which file it is (device and
    std::uint64_t file = 0;    // inode; volume serial and file index)
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // the last write's time, in nanoseconds since
                                // 1970 (UTC) on every system
    std::uint32_t mode = 0;     // POSIX permission bits (07777); Windows 0444
                                // when the file is read-only, else 0666
    std::uint32_t owner = 0;    // POSIX user and group ids (0 on Windows)
    std::uint32_t group = 0;
    bool sameFileAs(const Info& other) const { return volume == other.volume && file == other.file; }
    // Decided by the mode bits alone, so root is refused as anyone else.
    bool readOnlyByMode() const { return (mode & 0222) == 0; }
    // The same file, not written since the other look at it.
    bool sameVersionAs(const Info& other) const {
        return sameFileAs(other) && size == other.size && modified == other.modified;
    }
};

enum class Role {
    Read,       // reading only
    ReadWrite,  // reading and writing a file that is there
    CreateNew,  // reading and writing a file made now: the name must be
                // free, and a link standing there is never followed
    Lock,       // a lock file: made empty when it is not there, never through
                // a link; opened for reading only where this run may not
                // write it (another user's), which still takes a lock
};

class OpenFile {
public:
    virtual ~OpenFile() = default;  // closes the handle if close() was not called
    virtual Status info(Info& info) = 0;
    // Up to `count` bytes from `offset` on; fewer only at the end of the file.
    virtual Status readAt(std::uint64_t offset, void* into, std::size_t count, std::size_t& got) = 0;
    // All `count` bytes at `offset`, or a failure.
    virtual Status writeAt(std::uint64_t offset, const void* from, std::size_t count) = 0;
    // Every write made to the file is on disk (the drive's own cache emptied
    // where the system can) when this returns.
    virtual Status flush() = 0;
    // An exclusive lock on the file, held until this handle is closed; Held
    // at once when another handle has it. Other handles may still read and
    // write the file's bytes.
    virtual Status lock() = 0;
    // A shared lock on the file, held until this handle is closed: any
    // number of handles may hold it together; Held at once when another
    // handle has the exclusive one (and the exclusive one is then Held while
    // a shared one is).
    virtual Status lockShared() = 0;
    // Gives the file the owner and group of `of` (left alone when it has
    // them already, so a run that may not change owners can still keep them)
    // and its mode; on Windows its read-only attribute.
    virtual Status takeOwnerAndMode(const Info& of) = 0;
    virtual Status close() = 0;
};

class FileAccess {
public:
    virtual ~FileAccess() = default;
    // Opens `name` for `role`. The open never waits (a named pipe opens at
    // once) and the handle is not passed on to a program started later.
    virtual Status open(const std::string& name, Role role, std::unique_ptr<OpenFile>& file) = 0;
    virtual Entry entryAt(const std::string& name) = 0;
    // Renames `from` to `to`, replacing what stands at `to` (a link is
    // replaced, never followed).
    virtual Status rename(const std::string& from, const std::string& to) = 0;
    // Renames only while `to` is free; NameTaken, and nothing changed, when
    // not. Where the file system can neither rename without replacing nor
    // make hard links, the name is checked to be free and then renamed: the
    // caller holds the lock that keeps other runs from the name meanwhile.
    virtual Status renameNoReplace(const std::string& from, const std::string& to) = 0;
    // NotFound when nothing has the name, even where the system would rather
    // say the folder is read-only.
    virtual Status remove(const std::string& name) = 0;
    // The folder's own entries (names made, renamed, removed) on disk.
    virtual Status flushFolder() = 0;
    // The names of the folder's entries, "." and ".." left out, in the order
    // the system keeps them.
    virtual Status listFolder(std::vector<std::string>& names) = 0;
    // A file this run makes may be given the owner and group of `of`
    // (takeOwnerAndMode): this run is root, or that user and a member of
    // that group. Always on Windows, which gives no owner here.
    virtual bool mayGiveOwnerOf(const Info& of) = 0;
};

// The operating system's, made by the platform layer: its Platform holds
// one for the run, and the tests make their own. It holds no state of its
// own, so any number of them may be used together.
std::unique_ptr<FileAccess> makeSystemFileAccess();

}  // namespace files
