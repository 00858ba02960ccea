#include "backup_list.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "folder_lookups.h"

namespace {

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

}  // namespace

std::int64_t secondsSince1970(const files::Info& info) {
#ifdef _WIN32
    // FILETIME: 100 ns ticks since 1601.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000;
    return (info.modified - kTicksTo1970) / 10000000;
#else
    return info.modified / 1000000000;
#endif
}

std::vector<BackupEntry> findBackups(const CareerSlot& slot) {
    const std::string plain = slot.backupName();
    std::vector<BackupEntry> found;
    std::vector<std::string> names;
    if (!files::fileAccess().listFolder(names).ok()) return found;
    for (const std::string& entry : names) {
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
        if (files::fileAccess().entryAt(entry) != files::Entry::File) continue;
        std::unique_ptr<files::OpenFile> file;
        if (files::fileAccess().open(entry, files::Role::Read, file).ok()) (void)file->info(backup.info);
        found.push_back(std::move(backup));
    }
    std::sort(found.begin(), found.end(), [](const BackupEntry& a, const BackupEntry& b) {
        // A file whose time cannot be told counts as the oldest.
        if (a.info.modified != b.info.modified) return a.info.modified > b.info.modified;
        if (a.kept != b.kept) return a.kept > b.kept;
        return a.name < b.name;  // names that differ only in case
    });
    return found;
}
