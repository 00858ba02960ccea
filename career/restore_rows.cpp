// The restore's rows and the fresh read of the file chosen among them.
#include "restore_rows.h"

#include <ctime>

#include "career_excerpt.h"
#include "career_layout.h"
#include "platform_error.h"

namespace {

std::string whenText(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&time);
    char text[32] = {};
    if (local == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local) == 0) return "?";
    return text;
}

std::string missionsText(unsigned missions) {
    return std::to_string(missions) + (missions == 1 ? " mission" : " missions");
}

// A file a career can be restored from is a whole career: a copy cut short
// or emptied (as an interrupted backup of an earlier version could leave
// one), or one larger than any career, is listed, but never put in place.
// Only the fields its rows show are read.
const std::vector<layout::Field>& rowFields() {
    static const std::vector<layout::Field> fields{layout::signature, kRosterLineFields,
                                                   layout::rosterField(0, layout::kRecordMissions, 2)};
    return fields;
}

template <typename File>
void fillRow(RestoreRow& row, const CareerSlot& slot, const File& career, std::uint64_t size) {
    if (slot.isWholeCareer(size, career.readByte(layout::at(layout::signature, slot.shift())))) {
        row.texts = readRosterTexts(career, slot);
        row.missions = missionsText(
            career.readWord(layout::at(layout::rosterField(0, layout::kRecordMissions), slot.shift())));
    } else {
        row.note = "(not a whole career file)";
        row.why = "it is not a whole career file";
    }
}

RestoreRow backupRow(files::FileAccess& files, const CareerSlot& slot, const BackupEntry& backup) {
    RestoreRow row;
    row.file = backup.name;
    row.kept = backup.kept;
    row.change = backup.change;
    row.when = backup.when;
    const std::optional<CareerExcerpt> excerpt = CareerExcerpt::read(files, backup.name, rowFields(), slot.shift());
    if (!excerpt) {
        row.note = "(could not be read)";
        row.why = "it could not be read";
        return row;
    }
    row.info = excerpt->info();
    fillRow(row, slot, *excerpt, row.info.size);
    return row;
}

RestoreRow careerRow(const CareerSlot& slot, const std::string& careerName, const std::optional<CareerFile>& career) {
    RestoreRow row;
    row.file = careerName;
    if (!career) {
        row.label = "(not in the folder)";
        return row;
    }
    row.info = career->fileInfo();
    fillRow(row, slot, *career, career->tooLarge() ? row.info.size : career->size());
    const std::string when = row.info.modified != 0 ? whenText(secondsSince1970(row.info)) : "?";
    row.label = "as it is now, written " + when;
    return row;
}

// What a backup is: the change that made it: BackupNN.sve the career as it
// was before a transfer, a kept one as it was before the restore that
// replaced it, or, where that is not known, as it was when the file was
// written.
std::string backupLabel(const RestoreRow& row) {
    const std::string when = row.when != 0 ? whenText(row.when) : "?";
    switch (row.change) {
        case Change::Transfer: return "as it was before the transfer of " + when;
        case Change::Restore: return "as it was before the restore of " + when;
        case Change::Unknown: break;
    }
    return "as it was on " + when;
}

}  // namespace

std::vector<RestoreRow> readRestoreRows(files::FileAccess& files, const CareerSlot& slot, const std::string& careerName,
                                        const std::optional<CareerFile>& career,
                                        const std::vector<BackupEntry>& backups) {
    std::vector<RestoreRow> rows;
    rows.push_back(careerRow(slot, careerName, career));
    for (const BackupEntry& backup : backups) {
        rows.push_back(backupRow(files, slot, backup));
        rows.back().label = backupLabel(rows.back());
    }
    return rows;
}

RestoreSources readRestoreSources(FolderLookups& folder, const CareerSlot& slot, const RestoreRow& row,
                                  const std::string& careerName, const std::optional<CareerFile>& career) {
    RestoreSources read;
    // Exactly the file the row showed, as it showed it: one put in its
    // place or written since (by a copy by hand, say) is not restored.
    read.backup = CareerFile::openPresent(folder, row.file);
    if (!read.backup->fileInfo().sameVersionAs(row.info)) {
        throw PlatformError(row.file + " has changed since the list was shown");
    }
    if (!slot.isWholeCareer(read.backup->bytes())) {
        throw PlatformError(row.file + " could not be restored: it is not a whole career file");
    }
    if (!career) {
        read.career = CareerFile::open(folder, careerName);
        return read;
    }
    // What the career holds now, read afresh: no run of the program can
    // have changed it, but the game may have.
    read.career = CareerFile::openPresent(folder, career->diskName());
    if (!read.career->sameFileAs(*career)) {
        throw PlatformError(careerName + " has been replaced since the list was shown");
    }
    // Kept whole as a backup of its own before it is replaced: a file
    // larger than any career is no career to keep.
    if (read.career->tooLarge()) {
        throw PlatformError(careerName + " could not be kept: it is larger than any career file");
    }
    return read;
}
