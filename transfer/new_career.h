// The new career of a transfer, from the moment the pair is chosen to the
// commit: the one file its name stood for then, its slot held against every
// other run, its bytes as found, and the image of it that the stages change.
// The career on disk is not touched until the commit puts the whole image
// in place (career_commit.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "career_file.h"
#include "career_slot.h"
#include "disk.h"
#include "folder_lookups.h"
#include "slot_lock.h"

class NewCareer {
public:
    // Looks the career of `slot` up in `folder`, once (a name two files
    // answer to fails with both names); when there is one, takes the slot's
    // lock for changing it (another run at work on it fails the run at once,
    // PlatformError), checks that the name still leads to the file opened,
    // and reads it. A career that is not there takes no lock: nothing is
    // read, and the run is refused. The slot's own names are kept from
    // `folder`'s listing for the commit's lookups.
    void take(FolderLookups& folder, const CareerSlot& slot);
    // The career as found: its names, which file it is, its bytes.
    const CareerFile& found() const { return *found_; }
    // The image: the bytes as found with the run's changes. What a stage
    // reads of the new career, it reads here.
    const CareerFile& file() const { return *image_; }

    // Changes the image: `writes` made on it, each kept within the file.
    void write(const std::function<void(CareerFile&)>& writes);
    // The image differs from the career as found.
    bool changed() const;
    // Puts the image in place on `disk`: the career as found kept as
    // BackupNN.sve, then the image renamed over it (commitCareer), with
    // names looked up afresh, as the player may have changed the folder
    // while the stages asked. Nothing is written when nothing changed.
    // Fails (PlatformError) with one line that says how the folder stands.
    void commit(const Disk& disk);

private:
    std::optional<CareerSlot> slot_;
    SlotLock lock_;
    // The slot's own names as the folder's listing gave them once the lock
    // was held, for the commit's lookups (none in a folder not listed).
    std::optional<std::vector<std::string>> listed_;
    std::optional<CareerFile> found_;
    std::optional<CareerFile> image_;
};
