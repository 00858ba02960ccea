// The in-process runs of the tests work on the system's file access and
// its write-step guard, as a program does once programMain has put them in
// place; a test may still put its own file access in place for a while.
#include "program_main.h"

namespace {

const bool systemInPlace = [] {
    putInPlace(systemPlatform());
    return true;
}();

}  // namespace
