#include "backup_list.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "career_file.h"
#include "file_access.h"

namespace fs = std::filesystem;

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

std::optional<std::int64_t> modifiedTime(const std::string& name) {
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(fs::path(name), ec);
    if (ec) return std::nullopt;
    const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since1970).count();
}

std::vector<BackupEntry> findBackups(const CareerSlot& slot) {
    const std::string plain = slot.backupName();
    std::vector<BackupEntry> found;
    std::vector<std::string> names;
    if (!files::fileAccess().listFolder(names).ok()) return found;
    for (const std::string& entry : names) {
        if (!sameIgnoringCase(std::string_view(entry).substr(0, plain.size()), plain)) continue;
        BackupEntry backup{entry, 0, std::nullopt};
        if (entry.size() > plain.size()) {
            if (entry[plain.size()] != '.') continue;
            const std::optional<int> k = keptNumber(entry.substr(plain.size() + 1));
            if (!k) continue;
            backup.kept = *k;
        }
        // A link could lead out of the folder, and a restore would copy
        // whatever it leads to into the career.
        if (files::fileAccess().entryAt(entry) != files::Entry::File) continue;
        backup.modified = modifiedTime(entry);
        found.push_back(std::move(backup));
    }
    std::sort(found.begin(), found.end(), [](const BackupEntry& a, const BackupEntry& b) {
        // A file whose time cannot be told counts as the oldest.
        const std::int64_t at = a.modified.value_or(INT64_MIN);
        const std::int64_t bt = b.modified.value_or(INT64_MIN);
        if (at != bt) return at > bt;
        if (a.kept != b.kept) return a.kept > b.kept;
        return a.name < b.name;  // names that differ only in case
    });
    return found;
}
