// Names of the current folder looked up without regard to letter case (the
// transfer program's names may differ in case from the simulator's files),
// and only ever inside the current folder: a name with a path in it names
// no file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_access.h"

// True when `name` is a bare file name: no folder, drive or parent part.
bool isPlainFileName(const std::string& name);

// Two names alike but for the case of their ASCII letters.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// One name looked up alone, as a program about to start the other does: the
// name under which `name` exists in the folder, matched without regard to
// letter case (an exact match wins); nothing when there is none or the name
// is not a plain file name. A name that is there as spelled, in a folder
// that tells case apart, costs no listing of the folder; any other costs one.
std::optional<std::string> findInFolder(files::FileAccess& files, const std::string& name);

// True when `name` in the current folder is a file, or a link to one (not a
// folder or worse).
bool isRegularFile(files::FileAccess& files, const std::string& name);

// The listing of the folder that lookups made together share (the slots of
// the scan, the files of a pair of careers, the names a commit needs), read
// at the first lookup, so that a large folder is listed once and not once a
// name. The run's own changes to the folder are made through it (a file
// made new, renamed, removed), and the listing keeps them: what it answers
// stays true for as long as no one else changes the folder. So a listing is
// made where its lookups begin and let go of before the next wait for the
// player, who may change the folder meanwhile.
class FolderLookups {
public:
    explicit FolderLookups(files::FileAccess& files) : files_(&files) {}
    // Lookups of names an earlier listing gave, for those names only (see
    // CareerSlot::ownsName): a commit that follows a wait for the player
    // looks up only its slot's own files, and no other run makes or takes
    // one of those while this run holds the slot's lock. A name put there
    // meanwhile by hand is told by the calls themselves (a rename that
    // never replaces, a look at what stands at a name).
    FolderLookups(files::FileAccess& files, std::vector<std::string> listed)
        : files_(&files), names_(std::move(listed)) {}

    // The file access the lookups and the changes go through.
    files::FileAccess& files() const { return *files_; }

    // As findInFolder; of several names that differ only in case, the first
    // in sorted order.
    std::optional<std::string> find(const std::string& name);
    // Every name of the folder that `name` matches without regard to case,
    // sorted.
    std::vector<std::string> namesIgnoringCase(const std::string& name);
    // Every name of the folder that starts as `prefix` does, letter case aside.
    std::vector<std::string> namesStartingWith(std::string_view prefix);
    // Every name of the folder, as the listing has it now.
    const std::vector<std::string>& names();

    // The run's own changes, as the file access makes them (file_access.h).
    // A file made new for reading and writing (Role::CreateNew).
    files::Status create(const std::string& name, std::unique_ptr<files::OpenFile>& file);
    files::Status rename(const std::string& from, const std::string& to);
    files::Status renameNoReplace(const std::string& from, const std::string& to);
    // NotFound, and nothing changed, for a name that is no plain file name.
    files::Status remove(const std::string& name);

private:
    void gone(const std::string& name);
    void made(const std::string& name);
    // What a rename that reported `s` leaves: `to` in place of `from`.
    files::Status renamed(const files::Status& s, const std::string& from, const std::string& to);

    files::FileAccess* files_;
    // Read at the first lookup; a folder that cannot be listed holds, for a
    // lookup, what was read of it.
    std::optional<std::vector<std::string>> names_;
};
