#include "folder_lookups.h"

#include <algorithm>

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The case-insensitive part of a lookup, from a listing: an exact match
// wins; of several names that differ only in case, the first in sorted
// order, so the choice does not depend on the directory's order.
std::optional<std::string> matchIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
    std::optional<std::string> found;
    for (const std::string& entry : names) {
        if (entry == name) return entry;
        if (!sameIgnoringCase(entry, name)) continue;
        if (!found || entry < *found) found = entry;
    }
    return found;
}

// True when the folder tells letter case apart, shown by a name that is
// there as spelled and not with the case of every letter turned.
bool folderTellsCaseApart(files::FileAccess& files, const std::string& present) {
    std::string turned = present;
    for (char& c : turned) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (turned == present) return false;  // no letter: nothing shown
    return files.entryAt(turned) == files::Entry::None;
}

}  // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

bool isRegularFile(files::FileAccess& files, const std::string& name) {
    if (!isPlainFileName(name)) return false;
    switch (files.entryAt(name)) {
        case files::Entry::File: return true;
        case files::Entry::Link: break;  // a file if what it leads to is one
        default: return false;
    }
    std::unique_ptr<files::OpenFile> file;
    files::Info info;
    return files.open(name, files::Role::Read, file).ok() && file->info(info).ok() && info.regular;
}

std::optional<std::string> findInFolder(files::FileAccess& files, const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    // The name as spelled is that file, unless the file system merely
    // matched it without regard to case: then the listing has the real
    // name. Listing a large folder costs more than the rest of a run, so it
    // is done only where the folder does not tell case apart, or the name
    // is not there as spelled.
    const bool asSpelled = files.entryAt(name) != files::Entry::None;
    if (asSpelled && folderTellsCaseApart(files, name)) return name;
    FolderLookups listing(files);
    const std::optional<std::string> found = listing.find(name);
    return found || !asSpelled ? found : std::optional<std::string>(name);
}

const std::vector<std::string>& FolderLookups::names() {
    if (!names_) {
        names_.emplace();
        (void)files_->listFolder(*names_);
    }
    return *names_;
}

std::optional<std::string> FolderLookups::find(const std::string& name) {
    if (!isPlainFileName(name)) return std::nullopt;
    return matchIgnoringCase(names(), name);
}

std::vector<std::string> FolderLookups::namesIgnoringCase(const std::string& name) {
    std::vector<std::string> found;
    if (!isPlainFileName(name)) return found;
    for (const std::string& entry : names()) {
        if (sameIgnoringCase(entry, name)) found.push_back(entry);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> FolderLookups::namesStartingWith(std::string_view prefix) {
    std::vector<std::string> found;
    for (const std::string& entry : names()) {
        if (entry.size() >= prefix.size() &&
            sameIgnoringCase(std::string_view(entry).substr(0, prefix.size()), prefix)) {
            found.push_back(entry);
        }
    }
    return found;
}

// A listing not read yet is read after the change, and has it.
void FolderLookups::gone(const std::string& name) {
    if (names_) std::erase(*names_, name);
}

void FolderLookups::made(const std::string& name) {
    if (names_ && std::find(names_->begin(), names_->end(), name) == names_->end()) names_->push_back(name);
}

files::Status FolderLookups::create(const std::string& name, std::unique_ptr<files::OpenFile>& file) {
    const files::Status s = files_->open(name, files::Role::CreateNew, file);
    if (s.ok()) made(name);
    return s;
}

files::Status FolderLookups::rename(const std::string& from, const std::string& to) {
    return renamed(files_->rename(from, to), from, to);
}

files::Status FolderLookups::renameNoReplace(const std::string& from, const std::string& to) {
    return renamed(files_->renameNoReplace(from, to), from, to);
}

files::Status FolderLookups::renamed(const files::Status& s, const std::string& from, const std::string& to) {
    if (s.ok()) {
        gone(from);
        made(to);
    }
    return s;
}

files::Status FolderLookups::remove(const std::string& name) {
    if (!isPlainFileName(name)) return {files::Fault::NotFound, "it names no file of this folder"};
    const files::Status s = files_->remove(name);
    if (s.ok()) gone(name);
    return s;
}
