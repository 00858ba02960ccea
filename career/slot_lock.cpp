#include "slot_lock.h"

#include "platform_error.h"
#include "whole_file.h"

SlotLock SlotLock::take(files::FileAccess& files, const CareerSlot& slot, Use use, const std::string& career) {
    SlotLock lock;
    const std::string name = slot.lockName();
    const files::Status opened = files.open(name, files::Role::Lock, lock.file_);
    if (opened.fault == files::Fault::ReadOnly) {
        lock.file_.reset();
        return lock;
    }
    if (!opened.ok()) throw PlatformError(career + " could not be locked: " + name + ": " + reasonOf(opened));
    const files::Status s = use == Use::Changing ? lock.file_->lock() : lock.file_->lockShared();
    if (s.fault == files::Fault::Held) {
        // A shared lock that can still be had means the other runs only read
        // the career (a transfer's old career), and the line says so.
        const bool onlyRead = use == Use::Changing && lock.file_->lockShared().ok();
        throw PlatformError(career + (onlyRead ? " is being read" : " is being changed") +
                            " by another run of the program");
    }
    if (!s.ok()) throw PlatformError(career + " could not be locked: " + name + ": " + s.reason);
    return lock;
}
