/*
 * Makes symbolic links and tells them from what they point to, with one implementation for Windows
 * and one for POSIX behind the same two functions. On Windows the maker chooses the link's kind
 * from its target and then asks the teller whether a link is really there; on POSIX the result of
 * symlink is enough.
 */
#include "links.h"

#ifdef _WIN32
#include <windows.h>

bool makeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why) {
    std::filesystem::path to = target;
    to.make_preferred();
    std::error_code ec;
    // A relative target counts from the link's folder, not from the current one: for the link a/b
    // to c, the folder test below looks at a/c.
    const std::filesystem::path resolved = to.is_absolute() ? to : link.parent_path() / to;
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // Windows fixes at creation whether a link is one to a folder. A target that does not exist
    // gives a file link.
    if (std::filesystem::is_directory(resolved, ec)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (!::CreateSymbolicLinkW(link.wstring().c_str(), to.wstring().c_str(), flags)) {
        const DWORD error = ::GetLastError();
        why = error == ERROR_PRIVILEGE_NOT_HELD
                  ? "this user may not make symbolic links (neither an administrator nor in developer mode)"
                  : "no symbolic link can be made here: CreateSymbolicLinkW failed with error " + std::to_string(error);
        return false;
    }
    if (!isSymbolicLink(link)) {
        why = "no symbolic link can be made here: CreateSymbolicLinkW said it made one, and there is none (wine)";
        return false;
    }
    return true;
}

bool isSymbolicLink(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(path.wstring().c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    // The reserved field holds a reparse tag only when the attribute is set, and a junction has
    // another tag, so it does not count.
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool makeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why) {
    if (::symlink(target.c_str(), link.c_str()) == 0) return true;
    why = std::string("no symbolic link can be made here: ") + std::strerror(errno);
    return false;
}

bool isSymbolicLink(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
#endif
