#include "new_career.h"

#include "career_commit.h"

void NewCareer::take(FolderLookups& folder, const CareerSlot& slot) {
    slot_ = slot;
    // Locked before a byte is read, so that what is read is never another
    // run's change, and the name checked to lead still to the file opened.
    found_ = CareerFile::openSole(folder, slot.careerName(), [this, &folder, &slot](CareerFile& opened) {
        lock_ = SlotLock::take(folder.files(), slot, SlotLock::Use::Changing, opened.diskName());
    });
    image_ = found_;
    if (found_->exists()) {
        // The listing the lookup read, just before the lock: the slot's own
        // names in it, which from now on only this run changes.
        std::vector<std::string> names;
        for (const std::string& name : folder.names()) {
            if (slot.ownsName(name)) names.push_back(name);
        }
        listed_ = std::move(names);
    }
}

void NewCareer::write(const std::function<void(CareerFile&)>& writes) { writes(*image_); }

bool NewCareer::changed() const { return image_ && image_->bytes() != found_->bytes(); }

void NewCareer::commit(const Disk& disk) {
    if (!changed()) return;
    try {
        FolderLookups folder = listed_ ? FolderLookups(disk.files(), *listed_) : FolderLookups(disk.files());
        (void)commitCareer(folder, disk.writeSteps(), *slot_, *found_, image_->bytes(), KeepAs::Backup);
    } catch (const CommitFailed& failure) {
        const std::string career = found_->diskName();
        if (failure.replaced()) {
            throw PlatformError(career + " holds the transfer, but " + failure.what() + "; the career as it was is " +
                                failure.kept());
        }
        throw PlatformError(std::string(failure.what()) + "; " + career + " is unchanged");
    }
}
