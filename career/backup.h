// The backup of a career before anything is done with it: BackupNN.sve, and
// the older backups kept beside it as BackupNN.sve.1, .2, ...
#pragma once

#include <string>

#include "career_file.h"

enum class BackupResult {
    Made,      // the backup holds the career's bytes, checked and on disk
    NoSource,  // the career has no file: nothing to back up
};
// Copies the career, as read when it was opened, to `backupName` and
// verifies the copy, as one write step. The copy is put in place whole (see
// WholeFile), so that name never holds anything but a whole copy. An older
// backup whose bytes differ is first kept as backupName.1, .2, ... (a name
// taken meanwhile is skipped, never replaced). One with the same bytes is
// the backup already, unless it is the career itself under a second name;
// it is written anew all the same, so that it is the newest of the
// career's backups, as the backup of the latest change. A link at the
// backup's name is replaced, never followed. Temporaries an earlier run
// left are cleared away when this run holds the career's exclusive lock.
// Fails (PlatformError naming the file and the reason) when the backup
// cannot be made in full.
BackupResult makeVerifiedBackup(const CareerFile& career, const std::string& backupName);
// The same for the career file of that name, opened for reading and locked
// for the backup.
BackupResult makeVerifiedBackup(const std::string& sourceName, const std::string& backupName);
