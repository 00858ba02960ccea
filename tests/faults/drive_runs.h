// The whole runs the drive and the runs-beside-runs tests make of the built
// programs in a folder: the transfer of fault_careers typed ahead, the
// restore of career 02 with the row of a chosen backup, and the files that
// must stand afterwards, byte for byte.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_careers.h"

namespace faults {

// The new career as the player left it in the game after flying on since
// the first transfer: another version of career 02, whose changes the
// signature overwrites (the player's own record), so a transfer into it
// leaves the same career as a transfer into the first version does.
const Bytes& newCareerFlownOn();

// TELVORA.EXE --restore 02 in `folder`.
Launch restoreLaunch02(const std::filesystem::path& folder);

// The number the restore's list shows before the row of `backup`, once the
// list is shown; nothing when there is no such row.
std::optional<int> rowOf(const ChildProcess& restore, const std::string& backup);

// Exactly these files in `folder`, each with these bytes.
::testing::AssertionResult folderHolds(const std::filesystem::path& folder, const std::map<std::string, Bytes>& files);

// Reads output until `text` is shown, read across the rows a long line
// takes (or the deadline passes, or the program ends without it).
bool showsText(ChildProcess& child, const std::string& text, Ms deadline);

// A whole transfer typed ahead; it ended with the farewell and status 0.
::testing::AssertionResult wholeTransfer(const std::filesystem::path& folder);

// A restore of career 02 that puts `backup` back (its row chosen from the
// list, then Y); it ended saying so, with status 0.
::testing::AssertionResult restoreOf(const std::filesystem::path& folder, const std::string& backup);

}  // namespace faults
