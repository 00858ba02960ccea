#include "backup_list.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string_view>

#include "career_layout.h"
#include "folder_lookups.h"
#include "whole_file.h"

namespace {

// A record larger than this is no record of ours.
constexpr std::uint64_t kMostRecordBytes = 64 * 1024;
constexpr const char* kRecordHead = "TELVORA backups, the last change first";

// K of a kept backup's ".K": digits without a leading 0, small enough to
// hold; nothing for any other ending.
std::optional<int> keptNumber(const std::string& ending) {
    if (ending.empty() || ending.size() > 9 || ending[0] == '0') return std::nullopt;
    int k = 0;
    for (const char c : ending) {
        if (c < '0' || c > '9') return std::nullopt;
        k = k * 10 + (c - '0');
    }
    return k;
}

char changeLetter(Change change) {
    switch (change) {
        case Change::Transfer: return 'T';
        case Change::Restore: return 'R';
        case Change::Unknown: break;
    }
    return '-';
}

std::optional<Change> changeOf(const std::string& letter) {
    if (letter == "T") return Change::Transfer;
    if (letter == "R") return Change::Restore;
    if (letter == "-") return Change::Unknown;
    return std::nullopt;
}

// A 64-bit hash taken a word at a time (FNV-1a's constants over 8-byte
// words, the tail a byte at a time), fed in pieces of any length; the same
// bytes give the same value however they are cut, as long as every piece
// but the last is a multiple of 8 bytes long.
class BytesHash {
public:
    void add(const std::uint8_t* bytes, std::size_t count) {
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            std::uint64_t word = 0;
            for (int b = 7; b >= 0; --b) word = (word << 8) | bytes[i + static_cast<std::size_t>(b)];
            hash_ = (hash_ ^ word) * kPrime;
        }
        for (; i < count; ++i) hash_ = (hash_ ^ bytes[i]) * kPrime;
    }
    std::uint64_t value() const { return hash_ == 0 ? 1 : hash_; }  // 0 stands for "not known"

private:
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// One line of the record: what made the backup, when, and what the file was.
struct Recorded {
    Change change = Change::Unknown;
    std::int64_t when = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::uint64_t hash = 0;
    std::string name;
};

// The record's lines, the last change first; nothing when there is no
// record or it is not one (a record that cannot be read orders nothing).
std::vector<Recorded> readRecord(FolderLookups& folder, const CareerSlot& slot) {
    std::vector<Recorded> lines;
    const std::optional<std::string> name = folder.find(slot.recordName());
    if (!name) return lines;
    std::unique_ptr<files::OpenFile> file;
    files::Info info;
    if (!folder.files().open(*name, files::Role::Read, file).ok() || !file->info(info).ok() || !info.regular ||
        info.size > kMostRecordBytes) {
        return lines;
    }
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(*file, info.size, kMostRecordBytes, bytes).ok() || bytes.size() > kMostRecordBytes) return lines;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    if (!std::getline(in, line) || line != kRecordHead) return lines;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string letter, hash;
        Recorded r;
        if (!(words >> letter >> r.when >> r.size >> r.modified >> hash >> r.name)) return {};
        const std::optional<Change> change = changeOf(letter);
        if (!change || hash.size() != 16) return {};
        r.change = *change;
        try {
            std::size_t used = 0;
            r.hash = std::stoull(hash, &used, 16);
            if (used != hash.size()) return {};
        } catch (const std::exception&) {
            return {};
        }
        lines.push_back(std::move(r));
    }
    return lines;
}

// The hash of a file of at most a career's size, read in pieces; nothing
// for a larger one or one that cannot be read.
std::optional<std::uint64_t> fileHash(files::FileAccess& files, const std::string& name) {
    std::unique_ptr<files::OpenFile> file;
    files::Info info;
    if (!files.open(name, files::Role::Read, file).ok() || !file->info(info).ok() ||
        info.size > layout::kMostCareerBytes) {
        return std::nullopt;
    }
    BytesHash hash;
    std::uint8_t piece[64 * 1024];
    std::uint64_t at = 0;
    for (;;) {
        std::size_t got = 0;
        if (!file->readAt(at, piece, sizeof piece, got).ok()) return std::nullopt;
        if (got == 0) break;
        hash.add(piece, got);
        at += got;
        if (at > layout::kMostCareerBytes) return std::nullopt;
    }
    return hash.value();
}

// The file is what the record says it was: the same size, and either not
// written since or still holding the same bytes (a copy without its time).
bool holdsAsRecorded(files::FileAccess& files, const BackupEntry& file, const Recorded& r) {
    if (!sameIgnoringCase(file.name, r.name) || file.info.size != r.size || !file.info.regular) return false;
    if (file.info.modified == r.modified) return true;
    if (r.hash == 0) return false;
    const std::optional<std::uint64_t> hash = fileHash(files, file.name);
    return hash && *hash == r.hash;
}

// Where the record does not hold them: what the files show.
void judgeByTheFiles(std::vector<BackupEntry>& files) {
    std::sort(files.begin(), files.end(), [](const BackupEntry& a, const BackupEntry& b) {
        // A file whose time cannot be told counts as the oldest.
        if (a.info.modified != b.info.modified) return a.info.modified > b.info.modified;
        if (a.kept != b.kept) return a.kept > b.kept;
        return a.name < b.name;  // names that differ only in case
    });
}

}  // namespace

std::int64_t secondsSince1970(const files::Info& info) { return info.modified / 1000000000; }

std::uint64_t bytesHash(const std::vector<std::uint8_t>& bytes) {
    BytesHash hash;
    hash.add(bytes.data(), bytes.size());
    return hash.value();
}

namespace {

// The files of the slot's backups, with which file each is and its
// version; not yet in order.
std::vector<BackupEntry> backupFiles(FolderLookups& folder, const CareerSlot& slot) {
    const std::string plain = slot.backupName();
    std::vector<BackupEntry> found;
    for (const std::string& entry : folder.namesStartingWith(plain)) {
        if (!sameIgnoringCase(std::string_view(entry).substr(0, plain.size()), plain)) continue;
        BackupEntry backup{entry, 0, {}};
        if (entry.size() > plain.size()) {
            if (entry[plain.size()] != '.') continue;
            const std::optional<int> k = keptNumber(entry.substr(plain.size() + 1));
            if (!k) continue;
            backup.kept = *k;
        }
        // A link could lead out of the folder, and a restore would copy
        // whatever it leads to into the career.
        if (folder.files().entryAt(entry) != files::Entry::File) continue;
        std::unique_ptr<files::OpenFile> file;
        if (folder.files().open(entry, files::Role::Read, file).ok()) (void)file->info(backup.info);
        found.push_back(std::move(backup));
    }
    return found;
}

// What made each file the record does not hold: of those only the time is
// certain, and what a transfer and a restore leave: BackupNN.sve is made by
// a transfer; a kept one newer than it can only be the career a restore
// replaced.
void judgeChanges(std::vector<BackupEntry>& unknown, const std::vector<BackupEntry>& found) {
    std::optional<std::int64_t> transfer;
    for (const BackupEntry& e : found) {
        if (e.kept == 0 && e.info.modified != 0) transfer = e.info.modified;
    }
    for (BackupEntry& e : unknown) {
        e.when = secondsSince1970(e.info);
        if (e.info.modified == 0) {
            e.change = Change::Unknown;
        } else if (e.kept == 0) {
            e.change = Change::Transfer;
        } else if (transfer && e.info.modified > *transfer) {
            e.change = Change::Restore;
        } else {
            e.change = Change::Unknown;
        }
    }
}

// The two merged by time, the record's keeping its own order: a file it
// does not hold was most likely written after it, by a run that ended
// before it wrote the record.
std::vector<BackupEntry> mergedByTime(std::vector<BackupEntry>& known, std::vector<BackupEntry>& unknown) {
    std::vector<BackupEntry> ordered;
    std::size_t k = 0, u = 0;
    while (k < known.size() || u < unknown.size()) {
        const bool takeUnknown = k == known.size() || (u < unknown.size() && unknown[u].info.modified != 0 &&
                                                       unknown[u].when > known[k].when);
        ordered.push_back(takeUnknown ? std::move(unknown[u++]) : std::move(known[k++]));
    }
    return ordered;
}

}  // namespace

std::vector<BackupEntry> findBackups(FolderLookups& folder, const CareerSlot& slot) {
    const std::vector<BackupEntry> found = backupFiles(folder, slot);
    // The record's order for the files it holds as they were.
    const std::vector<Recorded> record = readRecord(folder, slot);
    std::vector<BackupEntry> known, unknown;
    std::vector<bool> taken(found.size(), false);
    for (const Recorded& r : record) {
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (taken[i] || !holdsAsRecorded(folder.files(), found[i], r)) continue;
            taken[i] = true;
            BackupEntry e = found[i];
            e.change = r.change;
            e.when = r.when;
            e.hash = r.hash;
            known.push_back(std::move(e));
            break;
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!taken[i]) unknown.push_back(found[i]);
    }
    judgeByTheFiles(unknown);
    judgeChanges(unknown, found);
    return mergedByTime(known, unknown);
}

std::vector<std::uint8_t> backupRecord(const std::vector<BackupEntry>& backups) {
    std::string text = std::string(kRecordHead) + "\n";
    for (const BackupEntry& e : backups) {
        char hash[17] = {};
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(e.hash));
        text += std::string(1, changeLetter(e.change)) + " " + std::to_string(e.when) + " " +
                std::to_string(e.info.size) + " " + std::to_string(e.info.modified) + " " + hash + " " + e.name + "\n";
    }
    return {text.begin(), text.end()};
}
