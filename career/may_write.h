// Whether a run may write a career, asked before anything is asked of the
// player or written: the transfer asks it of the new career before its
// first question, the restore of the career before it asks for Y.
//
// One rule for a career that is a symbolic link: it is refused, by the
// transfer and the restore alike. Writing through it would change a file
// elsewhere, and replacing it would turn the link into a plain file while
// its target kept the career as it was.
#pragma once

#include <optional>
#include <string>

#include "career_file.h"
#include "career_slot.h"

// The one line (without a leading blank) that says why this run may not
// replace `career`, or nothing when it may: the name is a symbolic link;
// the career is read-only by its mode bits (which bind root too); its owner
// and group could not be given to the file that replaces it (another user's
// career, a run that is not root); the folder or the file system may not be
// written; the file may not be opened for writing. A career that is not
// there may be written (as a new file).
std::optional<std::string> whyNotWritable(files::FileAccess& files, const CareerFile& career);

// The one line that says why no backup of the career of `slot` can be made
// (something that is not a file, a folder say, stands at the backup's
// name), or nothing when one can: asked before the first question, so that
// the player answers nothing for a commit that would fail.
std::optional<std::string> whyNoBackup(FolderLookups& folder, const CareerSlot& slot);
