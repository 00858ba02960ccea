// The thin main of both programs: the real terminal, the console over it,
// the run, and the carrying out of its outcome. Restores the terminal on
// every way out; reports a platform failure in one clear line.
#pragma once

#include "console.h"
#include "way_out.h"

using ProgramRun = Outcome (*)(Console& console);

int programMain(int argc, char** argv, ProgramRun run);
