#include "may_write.h"

#include <memory>

#include "file_access.h"

std::optional<std::string> whyNotWritable(files::FileAccess& access, const CareerFile& career) {
    if (!career.exists()) return std::nullopt;
    const std::string head = career.diskName() + " could not be written: ";
    if (access.entryAt(career.diskName()) == files::Entry::Link) {
        return head + "it is a symbolic link, and a career is only written as a file of its own";
    }
    // The mode bits decide, not what the system would let this run do: a
    // run as root could write a read-only career, which the player made so
    // to keep it as it is.
    if (career.fileInfo().readOnlyByMode()) return head + "it is read-only";
    std::unique_ptr<files::OpenFile> file;
    const files::Status s = access.open(career.diskName(), files::Role::ReadWrite, file);
    if (s.ok()) {
        // A career is replaced by a new file, which must be given its owner
        // and group: another user's career is not turned into this user's.
        if (!access.mayGiveOwnerOf(career.fileInfo()))
            return head + "it belongs to another user, and its copy would not";
        return std::nullopt;
    }
    if (s.fault == files::Fault::NotFound) return head + "the file is not there";
    if (s.fault == files::Fault::ReadOnly) return head + "the folder is read-only (" + s.reason + ")";
    return head + s.reason;
}

std::optional<std::string> whyNoBackup(FolderLookups& folder, const CareerSlot& slot) {
    const std::string name = folder.find(slot.backupName()).value_or(slot.backupName());
    const files::Entry entry = folder.files().entryAt(name);
    if (entry == files::Entry::Folder || entry == files::Entry::Other) {
        return name + " could not be made: something that is not a file is in its place";
    }
    return std::nullopt;
}
