// Whether the POSIX backend takes the calls only Linux has (getdents64,
// renameat2, pipe2, /proc, Linux's own signals) or the ones every POSIX
// system has, which macOS and the BSDs run. A build with
// TELV_PORTABLE_POSIX takes the portable ones on Linux too, so that they
// are compiled and tested where the tests run.
#pragma once

#if defined(__linux__) && !(defined(TELV_PORTABLE_POSIX) && TELV_PORTABLE_POSIX)
#define TELV_LINUX_FAST_PATHS 1
#else
#define TELV_LINUX_FAST_PATHS 0
#endif
