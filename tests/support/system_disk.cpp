/*
 * Takes the tests' disk and file access from systemPlatform().
 */
#include "system_disk.h"

#include "program_main.h"

Disk systemDisk() { return systemPlatform().disk(); }

files::FileAccess& systemFiles() { return systemDisk().files(); }
