// What a run reaches the folder's files through: the file access and the
// guard that keeps each write step whole. The program's start hands the
// system's to the run (programMain, from its Platform), and the run hands
// them on to what reads, writes and renames; a test hands its own, such as
// a file access that records every call or lets chosen ones fail. Nothing
// reaches a file any other way: a function that touches the folder says so
// by taking one of them.
#pragma once

#include "file_access.h"
#include "write_step.h"

class Disk {
public:
    Disk(files::FileAccess& files, WriteStepGuard writeSteps) : files_(&files), writeSteps_(writeSteps) {}

    files::FileAccess& files() const { return *files_; }
    const WriteStepGuard& writeSteps() const { return writeSteps_; }

private:
    files::FileAccess* files_;
    WriteStepGuard writeSteps_;
};
