// What the restore shows of a career and its backups, and the file the
// player chose read afresh for the commit: the career first, then each
// backup, the last change's first, each with the texts of its line (as the
// listing shows them), its missions and what it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup_list.h"
#include "career_file.h"
#include "career_slot.h"
#include "file_access.h"
#include "folder_lookups.h"
#include "roster_texts.h"

// One file of the list, as it was read for its rows.
struct RestoreRow {
    std::string file;
    int kept = 0;                      // K of a kept backup; 0 for the career and BackupNN.sve
    files::Info info;                  // which file, and its version, when it was read
    Change change = Change::Unknown;   // what the backup undoes
    std::int64_t when = 0;             // and when that was, in seconds since 1970
    std::optional<RosterTexts> texts;  // nothing when it cannot be restored
    std::string missions;              // "23 missions"
    std::string label;                 // what it is
    std::string note;                  // shown in place of the texts when there are none
    std::string why;                   // and the reason, when it is chosen
};

// The career's row (named `careerName`; `career` as read under the slot's
// lock, nothing when there is none), then one for each of `backups`.
std::vector<RestoreRow> readRestoreRows(files::FileAccess& files, const CareerSlot& slot, const std::string& careerName,
                                        const std::optional<CareerFile>& career,
                                        const std::vector<BackupEntry>& backups);

// The backup the player chose and the career it replaces, read afresh
// through `folder`, which the commit then shares.
struct RestoreSources {
    std::optional<CareerFile> backup;
    std::optional<CareerFile> career;  // not there when the slot has none
};
// Exactly the file `row` showed, as it showed it, and the career still the
// file `career` is (when there is one); fails with PlatformError, one line,
// where either is not so, or the backup is no whole career, or the career
// is too large to be kept.
RestoreSources readRestoreSources(FolderLookups& folder, const CareerSlot& slot, const RestoreRow& row,
                                  const std::string& careerName, const std::optional<CareerFile>& career);
