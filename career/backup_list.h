// The backups of one career in the current folder: BackupNN.sve and the
// older ones kept beside it as BackupNN.sve.1, .2, ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BackupEntry {
    std::string name;  // as on disk
    int kept = 0;      // K of BackupNN.sve.K; 0 for BackupNN.sve itself
    // When the file was last written, in seconds since 1970 (UTC); nothing
    // when the file system would not say.
    std::optional<std::int64_t> modified;
};

// The name of the backup of the career in slot `slot` ("05", "XX").
std::string backupNameFor(const std::string& slot);

// Every backup of the career in slot `slot`, names matched without regard
// to letter case, newest first: by the time each was last written, and
// where two were written at the same time, the higher K first (the plain
// BackupNN.sve counts as 0). Only files count; a folder or a link of such a
// name, or a name whose K is not a plain number (BackupNN.sve.01,
// BackupNN.sve.tmp), is no backup.
std::vector<BackupEntry> findBackups(const std::string& slot);

// The first name `backupName` + ".K" (K = 1, 2, ...) that nothing in the
// current folder takes, without regard to case: where an older backup, or
// a career replaced by a restore, is kept.
std::string nextKeptName(const std::string& backupName);

// The time the file `name` of the current folder was last written, as
// above.
std::optional<std::int64_t> modifiedTime(const std::string& name);
