// The system's file access and write-step guard, as programMain hands them
// to a program's run: what the tests' in-process runs work on, unless a
// test hands its own (a RecordingFileAccess, say).
#pragma once

#include <utility>

#include "disk.h"
#include "folder_lookups.h"

Disk systemDisk();
files::FileAccess& systemFiles();

// A listing of the current folder over the system's file access, read at
// its first lookup, for the one call it is written in:
// findBackups(listing(), slot). It lives to the end of that statement.
inline FolderLookups& listing(FolderLookups&& fresh = FolderLookups(systemFiles())) { return fresh; }
