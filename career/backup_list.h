// The backups of one career in the current folder: BackupNN.sve and the
// older ones kept beside it as BackupNN.sve.1, .2, ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "career_slot.h"
#include "file_access.h"

struct BackupEntry {
    std::string name;  // as on disk
    int kept = 0;      // K of BackupNN.sve.K; 0 for BackupNN.sve itself
    // Which file it is and when it was last written; all 0 when the file
    // could not be opened.
    files::Info info;
};

// Every backup of the career in slot `slot`, names matched without regard
// to letter case, newest first: by the time each was last written, and
// where two were written at the same time, the higher K first (the plain
// BackupNN.sve counts as 0). Only files count; a folder or a link of such a
// name, or a name whose K is not a plain number (BackupNN.sve.01,
// BackupNN.sve.tmp), is no backup.
std::vector<BackupEntry> findBackups(const CareerSlot& slot);

// The time a file was last written, in seconds since 1970 (UTC).
std::int64_t secondsSince1970(const files::Info& info);
