// The thin main of both programs: the real terminal, the console over it,
// the run, and the carrying out of its outcome. Restores the terminal on
// every way out; reports a platform failure in one clear line.
#pragma once

#include <optional>
#include <string>

#include "console.h"
#include "way_out.h"

using ProgramRun = Outcome (*)(Console& console);

int programMain(int argc, char** argv, ProgramRun run);

// Shared by the platforms' programMain: runs `run` into `outcome`. When it
// fails, the failure is reported (one white line of its own; nothing for
// the end of input) and the exit status is returned; the caller restores
// the terminal either way.
std::optional<int> runReportingFailure(Console& console, ProgramRun run, Outcome& outcome);

// One white line of its own below what is on the screen.
void reportLine(Console& console, bool atRowStart, const std::string& message);
