// Names of the current folder looked up without regard to letter case (the
// transfer program's names may differ in case from the simulator's files),
// and only ever inside the current folder: a name with a path in it names
// no file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// True when `name` is a bare file name: no folder, drive or parent part.
bool isPlainFileName(const std::string& name);

// Two names alike but for the case of their ASCII letters.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// The name under which `name` exists in the current folder, matched without
// regard to letter case (an exact match wins); nothing when there is none or
// the name is not a plain file name. A name that is there as spelled costs
// no listing of the folder; one that is not costs one.
std::optional<std::string> findInFolder(const std::string& name);

// As findInFolder, from a listing of the folder as it is now, whatever
// batch of lookups lives: for a name that has changed since the batch's
// listing was read.
std::optional<std::string> findInFolderNow(const std::string& name);

// Every name of the folder that `name` matches without regard to case,
// sorted.
std::vector<std::string> namesIgnoringCase(const std::string& name);
// Every name of the folder that starts as `prefix` does, letter case aside.
std::vector<std::string> namesStartingWith(std::string_view prefix);
// Every name of the folder (the batch's listing while one lives).
std::vector<std::string> folderListing();

// While one lives, the lookups of the current folder share one listing of
// it, read at the first lookup, so that lookups made together (the slots of
// the scan, the files of a pair of careers) list a large folder once, not
// once a name. For lookups made before the folder changes: what it deletes
// through deleteFile is kept up to date, no other change is seen. Never
// across a wait for the player, who may change the folder meanwhile.
class FolderLookups {
public:
    FolderLookups();
    // A batch over names an earlier listing gave, for lookups of those
    // names only (see CareerSlot::ownsName): a commit that follows a wait
    // for the player looks up only its slot's own files, and no other run
    // makes or takes one of those while this run holds the slot's lock. A
    // name put there meanwhile by hand is told by the calls themselves (a
    // rename that never replaces, a look at what stands at a name).
    explicit FolderLookups(std::vector<std::string> listing);
    ~FolderLookups();
    FolderLookups(const FolderLookups&) = delete;
    FolderLookups& operator=(const FolderLookups&) = delete;
};

// True when `name` in the current folder is a file, or a link to one (not a
// folder or worse).
bool isRegularFile(const std::string& name);

// Deletes a file of the current folder; false when it could not be deleted.
bool deleteFile(const std::string& name);
