#include "whole_file.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "folder_lookups.h"

namespace {

using files::Fault;
using files::Status;

// The highest K a backup is kept under: far more than a player makes, and
// a bound for a folder where every name is taken. The same bound limits the
// temporaries of one stem.
constexpr int kMostNumbers = 9999;

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The names of the folder that start as `prefix` does, letter case aside,
// in lower case for a case-blind comparison.
std::set<std::string> takenStartingWith(FolderLookups& folder, const std::string& prefix) {
    std::set<std::string> taken;
    for (const std::string& name : folder.namesStartingWith(prefix)) taken.insert(lowered(name));
    return taken;
}

// The bytes read back from the file and compared, a piece at a time: a
// write the disk did not keep must not pass for a success.
Status readBack(files::OpenFile& file, const std::vector<std::uint8_t>& bytes) {
    std::uint8_t piece[64 * 1024];
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t want = std::min(sizeof piece, bytes.size() - at);
        std::size_t got = 0;
        if (Status s = file.readAt(at, piece, want, got); !s.ok()) return s;
        if (got != want || !std::equal(piece, piece + want, bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
            return {Fault::Other, "the copy differs from what was written"};
        }
        at += want;
    }
    return {};
}

}  // namespace

std::string reasonOf(const Status& status) {
    if (status.fault == Fault::ReadOnly) return "the folder is read-only (" + status.reason + ")";
    if (status.fault == Fault::NameTaken) return "another file has taken the name";
    return status.reason;
}

Status readWholeFile(files::OpenFile& file, std::uint64_t size, std::uint64_t most, std::vector<std::uint8_t>& bytes) {
    // One read of the size the file has, the common case; a file that grew
    // since its size was taken is read on to its end, or to past `most`.
    bytes.assign(static_cast<std::size_t>(std::min(size, most + 1)), 0);
    std::size_t got = 0;
    if (Status s = file.readAt(0, bytes.data(), bytes.size(), got); !s.ok()) return s;
    bytes.resize(got);
    if (got < size) return {};
    std::uint8_t buffer[4096];
    while (bytes.size() <= most) {
        if (Status s = file.readAt(bytes.size(), buffer, sizeof buffer, got); !s.ok()) return s;
        if (got == 0) return {};
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return {};
}

std::string temporaryStem(const std::string& name) {
    const std::size_t n = name.size();
    if (n >= 4 && sameIgnoringCase(std::string_view(name).substr(n - 4), ".sve")) return name.substr(0, n - 4);
    return name;
}

bool isTemporaryOf(const std::string& name, const std::string& stem) {
    if (name.size() < stem.size() + 4 || !sameIgnoringCase(std::string_view(name).substr(0, stem.size()), stem)) {
        return false;
    }
    const std::string_view rest = std::string_view(name).substr(stem.size());
    if (!sameIgnoringCase(rest.substr(rest.size() - 4), ".tmp")) return false;
    const std::string_view middle = rest.substr(0, rest.size() - 4);
    return middle.empty() || (middle[0] == '.' && allDigits(middle.substr(1)));
}

void removeStaleTemporaries(FolderLookups& folder, const std::string& stem) {
    // What cannot be removed now is passed over: a temporary is never taken
    // for anything else, and the next run tries again.
    for (const std::string& name : folder.namesStartingWith(stem)) {
        if (isTemporaryOf(name, stem)) (void)folder.remove(name);
    }
}

WholeFile::WholeFile(FolderLookups& folder, std::string stem) : folder_(folder), stem_(std::move(stem)) {}

WholeFile::~WholeFile() {
    if (written_ && !committed_) (void)folder_.remove(temporary_);
}

Status WholeFile::write(const std::vector<std::uint8_t>& bytes, const files::Info* ownerAndModeOf, Flush flush) {
    // Written again: the earlier copy goes first.
    if (written_ && !committed_) (void)folder_.remove(temporary_);
    written_ = false;
    committed_ = false;
    std::unique_ptr<files::OpenFile> out;
    Status s;
    // The first free name of the stem's temporaries, made new: another
    // run's temporary is never opened, written or removed.
    for (int n = 0; n <= kMostNumbers; ++n) {
        // Built in steps: gcc 12 at -O3 takes a sum of temporaries here for
        // an overlapping copy and warns.
        temporary_ = stem_;
        if (n != 0) {
            temporary_ += '.';
            temporary_ += std::to_string(n);
        }
        temporary_ += ".tmp";
        s = folder_.create(temporary_, out);
        if (s.fault != Fault::NameTaken) break;
    }
    if (!s.ok()) return s;
    written_ = true;  // from here on, removed unless committed
    if (s = out->writeAt(0, bytes.data(), bytes.size()); s.ok()) s = readBack(*out, bytes);
    // Before the rename: the file that takes the name has them from its
    // first moment there.
    if (s.ok() && ownerAndModeOf != nullptr) {
        s = out->takeOwnerAndMode(*ownerAndModeOf);
        if (!s.ok()) s.reason = "its owner and mode could not be kept (" + s.reason + ")";
    }
    if (s.ok() && flush == Flush::ToDisk) s = out->flush();
    if (s.ok()) s = out->info(info_);
    if (s.ok()) s = out->close();
    if (!s.ok()) {
        // A copy cut short must not stay behind.
        out.reset();
        (void)folder_.remove(temporary_);
        written_ = false;
    }
    return s;
}

CommitResult WholeFile::committed(const Status& renamed) {
    if (!renamed.ok()) {
        // The target holds what it held; the copy goes with this object.
        return {renamed, {}};
    }
    committed_ = true;
    return {renamed, folder_.files().flushFolder()};
}

CommitResult WholeFile::commit(const std::string& target, AtName as) {
    if (!written_) return {{Fault::Other, "nothing was written"}, {}};
    return committed(as == AtName::Replacing ? folder_.rename(temporary_, target)
                                             : folder_.renameNoReplace(temporary_, target));
}

Status WholeFile::rename(const std::string& target, AtName as) {
    if (!written_) return {Fault::Other, "nothing was written"};
    const Status s = as == AtName::Replacing ? folder_.rename(temporary_, target)
                                             : folder_.renameNoReplace(temporary_, target);
    if (s.ok()) committed_ = true;
    return s;
}

CommitResult WholeFile::commitAsKept(const std::string& backupName, std::string& kept) {
    if (!written_) return {{Fault::Other, "nothing was written"}, {}};
    return committed(keepAsNextFree(folder_, temporary_, backupName, kept));
}

std::string firstFreeKeptName(FolderLookups& folder, const std::string& backupName) {
    const std::set<std::string> taken = takenStartingWith(folder, backupName + ".");
    for (int n = 1;; ++n) {
        const std::string kept = backupName + "." + std::to_string(n);
        if (taken.count(lowered(kept)) == 0 || n >= kMostNumbers) return kept;
    }
}

Status keepAsNextFree(FolderLookups& folder, const std::string& from, const std::string& backupName,
                      std::string& kept) {
    // The listing's names taken; a name taken since it was read is told by
    // the rename itself, which never replaces a file.
    const std::set<std::string> taken = takenStartingWith(folder, backupName + ".");
    for (int n = 1; n <= kMostNumbers; ++n) {
        const std::string candidate = backupName + "." + std::to_string(n);
        if (taken.count(lowered(candidate)) != 0) continue;
        const Status s = folder.renameNoReplace(from, candidate);
        if (s.fault == Fault::NameTaken) continue;
        kept = candidate;
        return s;
    }
    kept.clear();
    return {Fault::NameTaken, "every name for it is taken"};
}
