// The one way a career on disk changes: a run's change, made whole in
// memory first, put in place at once at the end of the run, in the manner
// of SQLite's commit and git's lock files. The career as it was is kept
// first, whole and on disk, then the new bytes are written whole under a
// temporary of the run's own, read back, given the career's owner, group
// and mode, flushed, and renamed over the career, and the folder flushed.
// Until that rename the career is exactly as it was, whatever stops the run
// (a signal, a closed window, a kill, a power cut, a full disk); after it,
// it is the run's change whole.
//
// The transfer keeps the career as it was as BackupNN.sve (an older backup
// that differs kept as the next free BackupNN.sve.K); the restore keeps it
// as the next free BackupNN.sve.K. Either way the record of the slot's
// backups (backup_list.h) is written anew with the change first.
//
// The caller holds the slot's lock for changing it (slot_lock.h) and has
// read the career under it; no handle of the career, the backup or the
// record is open during the commit, so that no rename replaces an open
// file. The commit is one write step: no signal ends the run in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "career_file.h"
#include "career_slot.h"
#include "folder_lookups.h"
#include "platform_error.h"
#include "write_step.h"

enum class KeepAs {
    Backup,    // a transfer's: BackupNN.sve
    NextKept,  // a restore's: the next free BackupNN.sve.K
};

// A commit that failed: what failed and why, and how the folder stands.
class CommitFailed : public PlatformError {
public:
    CommitFailed(const std::string& line, bool replaced, std::string kept)
        : PlatformError(line), replaced_(replaced), kept_(std::move(kept)) {}
    // The career's name holds the new bytes: only the folder's flush
    // failed (the line is then that failure's). Otherwise the career is
    // exactly as it was.
    bool replaced() const { return replaced_; }
    // Where a copy of the career as it was stands, if anywhere.
    const std::string& kept() const { return kept_; }

private:
    bool replaced_;
    std::string kept_;
};

// Puts `image` in place of `career` (as the run read it, or a career that
// is not there, which is then made only at a free name), keeping the
// career as it was as `keep` says. The career must still be the version
// read: one changed since (by the game, say) is not replaced. Returns the
// name the career as it was is kept under (empty when there was none).
// Fails with CommitFailed.
// Every name is looked up in `folder` and every change made through it: a
// listing made since the player was last waited for, or one of the slot's
// own names alone as an earlier listing gave them under the slot's lock
// (CareerSlot::ownsName), which no other run changes meanwhile. The commit
// is one write step of `writeSteps`.
std::string commitCareer(FolderLookups& folder, const WriteStepGuard& writeSteps, const CareerSlot& slot,
                         const CareerFile& career, const std::vector<std::uint8_t>& image, KeepAs keep);
