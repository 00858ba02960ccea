// Symbolic links for the tests of the link rules, made and told by the
// system's own calls: symlink and lstat on POSIX, CreateSymbolicLinkW and
// the reparse-point attribute on Windows, where MinGW's std::filesystem
// makes none (its create_symlink says "not implemented") and tells none.
#pragma once

#include <filesystem>
#include <string>

// Makes `link` a symbolic link to `target` (absolute, or relative to the
// link's folder). False, with `why` the reason to skip the test, where no
// link can be made here: a Windows user without the right to make links,
// or wine, whose CreateSymbolicLinkW says it made one and makes nothing.
bool makeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why);

// Whether `path` is itself a symbolic link (not followed).
bool isSymbolicLink(const std::filesystem::path& path);
