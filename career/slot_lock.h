// The lock of one career slot, which a run holds from before it reads a
// byte of the slot's career to its last flush: a run that changes the career
// (a transfer's new career, a restore) holds it alone, runs that only read
// it (a transfer's old career) hold it together.
//
// The lock is taken on a lock file of the slot's own (CareerSlot::lockName),
// never on the career: the career is replaced by a rename, which would
// leave a lock taken on it behind on the file replaced, and no file may be
// open under a name a rename replaces (a FUSE file system first moves an
// open file aside, Windows refuses). The lock file stays put whatever
// happens to the career, is there when the career is not, and is never
// written, renamed or removed: it is made empty by the first run that needs
// it and kept. It is never looked up by name either, so its making needs no
// listing of the folder (folder_lookups.h) to keep it. The lock itself goes with the run, however the run ends.
#pragma once

#include <memory>
#include <string>

#include "career_slot.h"
#include "file_access.h"

class SlotLock {
public:
    enum class Use {
        Reading,   // shared with other runs that only read the career
        Changing,  // held alone
    };

    // Takes the lock of `slot` for `use`. Fails (PlatformError) at once when
    // another run holds it: "<career> is being changed by another run of
    // the program", or "is being read" when the others only read it.
    // `career` is the career's name as the line is to say it. In a folder
    // this run may not write, where the lock file cannot be made, nothing
    // is held: no run can change a career there.
    static SlotLock take(files::FileAccess& files, const CareerSlot& slot, Use use, const std::string& career);

    SlotLock() = default;  // holds nothing
    SlotLock(SlotLock&&) noexcept = default;
    SlotLock& operator=(SlotLock&&) noexcept = default;
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;
    ~SlotLock() = default;  // the lock goes with the handle

    bool held() const { return file_ != nullptr; }

private:
    std::unique_ptr<files::OpenFile> file_;
};
