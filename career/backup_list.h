// The backups of one career in the current folder: BackupNN.sve and the
// older ones kept beside it as BackupNN.sve.1, .2, ..., in the order of the
// changes that made them, the last one first.
//
// The order and what made each backup rest on a small record beside them,
// BackupNN.lst (CareerSlot::recordName), that the commit of every change
// writes anew: for each backup, the change it undoes and when that was, and
// what the file was then (its size, its last write's time and a hash of its
// bytes). A file the record does not hold as it was (the record is missing,
// a run died before it wrote the record, a backup was copied in or changed
// by hand) is placed by what the file itself shows, its time, among the
// others; the record never stops a restore. A folder copied without its
// files' times keeps its order: its files still hold the bytes the record
// names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "career_slot.h"
#include "file_access.h"
#include "folder_lookups.h"

// What a backup undoes.
enum class Change {
    Transfer,  // the career as it was before a transfer
    Restore,   // the career as it was before a restore replaced it
    Unknown,   // only the file's time is certain
};

struct BackupEntry {
    std::string name;  // as on disk
    int kept = 0;      // K of BackupNN.sve.K; 0 for BackupNN.sve itself
    // Which file it is, its size and when it was last written; all 0 when
    // the file could not be opened.
    files::Info info;
    Change change = Change::Unknown;
    // When that change was made, in seconds since 1970 (UTC); for a file
    // the record does not hold, when the file was last written.
    std::int64_t when = 0;
    // The hash of the file's bytes (bytesHash), as the record holds it; 0
    // when not known.
    std::uint64_t hash = 0;
};

// Every backup of the career in slot `slot`, names matched without regard
// to letter case, the last change's first. Only files count; a folder or a
// link of such a name, or a name whose K is not a plain number
// (BackupNN.sve.01, BackupNN.sve.tmp), is no backup. Where the record does
// not hold them: by the time each file was last written, and where two
// were written at the same time, the higher K first (the plain BackupNN.sve
// counts as 0); BackupNN.sve then undoes a transfer, and a kept one newer
// than it a restore.
std::vector<BackupEntry> findBackups(FolderLookups& folder, const CareerSlot& slot);

// The record of `backups`, in that order (the last change first), as its
// file holds it. The commit of a change writes it (career_commit.h).
std::vector<std::uint8_t> backupRecord(const std::vector<BackupEntry>& backups);

// A hash of a file's bytes (64 bits, FNV-1a's constants over 8-byte
// words): tells a backup from another version of the career without
// comparing them byte by byte. Never 0.
std::uint64_t bytesHash(const std::vector<std::uint8_t>& bytes);

// The time a file was last written, in seconds since 1970 (UTC).
std::int64_t secondsSince1970(const files::Info& info);
