#include "folder_lookups.h"

#include <algorithm>
#include <memory>

#include "file_access.h"

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isRegularFile(const std::string& name) {
    if (!isPlainFileName(name)) return false;
    files::FileAccess& access = files::fileAccess();
    switch (access.entryAt(name)) {
        case files::Entry::File: return true;
        case files::Entry::Link: break;  // a file if what it leads to is one
        default: return false;
    }
    std::unique_ptr<files::OpenFile> file;
    files::Info info;
    return access.open(name, files::Role::Read, file).ok() && file->info(info).ok() && info.regular;
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

namespace {

// The listing a batch of lookups shares (see FolderLookups), read when the
// first of them needs it.
struct LookupBatch {
    int depth = 0;
    std::optional<std::vector<std::string>> names;
};

LookupBatch& lookupBatch() {
    static LookupBatch batch;
    return batch;
}

// A folder that cannot be listed holds, for a lookup, what was read of it.
std::vector<std::string> listFolder() {
    std::vector<std::string> names;
    (void)files::fileAccess().listFolder(names);
    return names;
}

// The names in the current folder: the batch's listing while a batch
// lives, else one read for this lookup alone (into `own`).
const std::vector<std::string>& folderNames(std::vector<std::string>& own) {
    LookupBatch& batch = lookupBatch();
    if (batch.depth == 0) {
        own = listFolder();
        return own;
    }
    if (!batch.names) batch.names = listFolder();
    return *batch.names;
}

// True when the folder tells letter case apart, shown by a name that is
// there as spelled and not with the case of every letter turned. Once
// shown it holds for the run, which works in one folder.
bool folderTellsCaseApart(const std::string& present) {
    static bool shown = false;
    if (shown) return true;
    std::string turned = present;
    for (char& c : turned) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (turned == present) return false;  // no letter: nothing shown
    shown = files::fileAccess().entryAt(turned) == files::Entry::None;
    return shown;
}

}  // namespace

std::vector<std::string> namesIgnoringCase(const std::string& name) {
    std::vector<std::string> found;
    if (!isPlainFileName(name)) return found;
    std::vector<std::string> own;
    for (const std::string& entry : folderNames(own)) {
        if (sameIgnoringCase(entry, name)) found.push_back(entry);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> namesStartingWith(std::string_view prefix) {
    std::vector<std::string> found;
    std::vector<std::string> own;
    for (const std::string& entry : folderNames(own)) {
        if (entry.size() >= prefix.size() &&
            sameIgnoringCase(std::string_view(entry).substr(0, prefix.size()), prefix)) {
            found.push_back(entry);
        }
    }
    return found;
}

namespace {

// The case-insensitive part of a lookup, from a listing.
std::optional<std::string> matchIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
    std::optional<std::string> found;
    for (const std::string& entry : names) {
        if (entry == name) return entry;
        if (!sameIgnoringCase(entry, name)) continue;
        // Several names that differ only in case: take the first in sorted
        // order, so the choice does not depend on the directory's order.
        if (!found || entry < *found) found = entry;
    }
    return found;
}

}  // namespace

std::optional<std::string> findInFolder(const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    // A batch answers from its listing: among the names it looks up, one at
    // least is not there as spelled (a slot without a career, a backup yet
    // to be made), so the folder is listed at its first lookup. The folder
    // does not change under a batch but by its own deletions, which it keeps.
    std::vector<std::string> own;
    if (lookupBatch().depth > 0) return matchIgnoringCase(folderNames(own), name);
    if (files::fileAccess().entryAt(name) != files::Entry::None) {
        // The name as spelled is that file, unless the file system merely
        // matched it without regard to case: then look for the real name.
        // Listing a large folder costs more than the rest of a run, so it
        // is done only where the folder does not tell case apart.
        if (folderTellsCaseApart(name)) return name;
        std::optional<std::string> caseOnly;
        for (const std::string& entry : folderNames(own)) {
            if (entry == name) return entry;
            if (!caseOnly && sameIgnoringCase(entry, name)) caseOnly = entry;
        }
        return caseOnly ? caseOnly : std::optional<std::string>(name);
    }
    // Not there as spelled: only a listing can tell whether it is there in
    // another case.
    return matchIgnoringCase(folderNames(own), name);
}

std::optional<std::string> findInFolderNow(const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    return matchIgnoringCase(listFolder(), name);
}

FolderLookups::FolderLookups() { ++lookupBatch().depth; }

FolderLookups::FolderLookups(std::vector<std::string> listing) {
    LookupBatch& batch = lookupBatch();
    if (++batch.depth == 1) batch.names = std::move(listing);
}

std::vector<std::string> folderListing() {
    std::vector<std::string> own;
    return folderNames(own);
}

FolderLookups::~FolderLookups() {
    LookupBatch& batch = lookupBatch();
    if (--batch.depth == 0) batch.names.reset();
}

bool deleteFile(const std::string& name) {
    if (!isPlainFileName(name) || !files::fileAccess().remove(name).ok()) return false;
    LookupBatch& batch = lookupBatch();
    if (batch.names) std::erase(*batch.names, name);
    return true;
}
